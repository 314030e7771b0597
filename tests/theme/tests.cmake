# SPDX-License-Identifier: MIT
quillory_add_test(tst_dynamicscheme SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dynamicscheme.cpp)
quillory_add_test(tst_themeservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_themeservice.cpp)
quillory_add_test(tst_themetransition SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_themetransition.cpp WIDGETS)
