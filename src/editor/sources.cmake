# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/markdowneditorscreenstate.h ${CMAKE_CURRENT_LIST_DIR}/markdowneditorscreenstate.cpp)
target_sources(quillory_widgets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_editor.cpp)
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/documenthistory.h ${CMAKE_CURRENT_LIST_DIR}/documenthistory.cpp)
