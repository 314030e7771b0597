# SPDX-License-Identifier: MIT
quillory_add_test(tst_codeeditor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeeditor.cpp WIDGETS)
