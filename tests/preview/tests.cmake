# SPDX-License-Identifier: MIT
quillory_add_test(tst_previewfinder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewfinder.cpp WIDGETS)
quillory_add_test(tst_previewscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewscreen.cpp WIDGETS)
quillory_add_test(tst_previewview SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewview.cpp WIDGETS)
