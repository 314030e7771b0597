# SPDX-License-Identifier: MIT
quillory_add_test(tst_documentflows SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_documentflows.cpp WIDGETS)
quillory_add_test(tst_documentflowshost SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_documentflowshost.cpp WIDGETS)
