# SPDX-License-Identifier: MIT
quillory_add_test(tst_appwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appwindow.cpp WIDGETS)
quillory_add_test(tst_dialogservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dialogservice.cpp WIDGETS)
