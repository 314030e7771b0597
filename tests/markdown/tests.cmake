# SPDX-License-Identifier: MIT
quillory_add_test(tst_markdownnode SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_markdownnode.cpp)
quillory_add_test(tst_markdownparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_markdownparser.cpp)
