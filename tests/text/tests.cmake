# SPDX-License-Identifier: MIT
quillory_add_test(tst_softbreaks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_softbreaks.cpp WIDGETS)
quillory_add_test(tst_textfinder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_textfinder.cpp)
quillory_add_test(tst_textmirror SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_textmirror.cpp)
quillory_add_test(tst_textops SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_textops.cpp)
