# SPDX-License-Identifier: MIT
quillory_add_test(tst_codefindpanelview SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codefindpanelview.cpp WIDGETS)
quillory_add_test(tst_findscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_findscreen.cpp WIDGETS)
