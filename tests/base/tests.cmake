# SPDX-License-Identifier: MIT
quillory_add_test(tst_either SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_either.cpp)
quillory_add_test(tst_markdownfiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_markdownfiles.cpp)
quillory_add_test(tst_threadheap SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_threadheap.cpp)
quillory_add_test(tst_slicedtask SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_slicedtask.cpp)
