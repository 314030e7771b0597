# SPDX-License-Identifier: MIT
quillory_add_test(tst_previewdocumentbuilder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewdocumentbuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/documentdump.h)
quillory_add_test(tst_previewview SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewview.cpp WIDGETS)
quillory_add_test(tst_previewlinks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewlinks.cpp)
quillory_add_test(tst_previewscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewscreen.cpp WIDGETS)
quillory_add_test(tst_previewfinder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewfinder.cpp)
quillory_add_test(tst_previewcodecolours SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewcodecolours.cpp)
