# SPDX-License-Identifier: MIT
quillory_add_test(tst_markdownparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_markdownparser.cpp)
