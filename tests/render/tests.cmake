# SPDX-License-Identifier: MIT
quillory_add_test(tst_previewcodecolours SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewcodecolours.cpp)
quillory_add_test(tst_previewdocumentbuilder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewdocumentbuilder.cpp)
quillory_add_test(tst_previewlinks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewlinks.cpp)
quillory_add_test(tst_tableshape SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tableshape.cpp)
