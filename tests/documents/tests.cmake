quillory_add_test(tst_fileservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fileservice.cpp WIDGETS)
