# SPDX-License-Identifier: MIT
quillory_add_test(tst_pdflayout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pdflayout.cpp)
quillory_add_test(tst_printdocument SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_printdocument.cpp WIDGETS)
quillory_add_test(tst_printservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_printservice.cpp)
