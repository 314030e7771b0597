# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/either.h
  ${CMAKE_CURRENT_LIST_DIR}/fileservice.h ${CMAKE_CURRENT_LIST_DIR}/fileservice.cpp)
target_sources(quillory_widgets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_documents.cpp)
