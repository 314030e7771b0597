# SPDX-License-Identifier: MIT
quillory_add_test(tst_qtplatform SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qtplatform.cpp WIDGETS)
