# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_widgets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_find.cpp)
