# SPDX-License-Identifier: MIT
quillory_add_test(tst_either SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_either.cpp)
