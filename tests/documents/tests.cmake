# SPDX-License-Identifier: MIT
quillory_add_test(tst_documenthistory SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_documenthistory.cpp)
quillory_add_test(tst_externalchangemonitor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_externalchangemonitor.cpp)
quillory_add_test(tst_fileservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fileservice.cpp WIDGETS)
