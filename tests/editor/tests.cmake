# SPDX-License-Identifier: MIT
quillory_add_test(tst_textops SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_textops.cpp)
quillory_add_test(tst_textmirror SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_textmirror.cpp)
quillory_add_test(tst_editorscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_editorscreen.cpp WIDGETS)
quillory_add_test(tst_codeeditor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeeditor.cpp WIDGETS)
quillory_add_test(tst_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commands.cpp WIDGETS)
quillory_add_test(tst_softbreaks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_softbreaks.cpp WIDGETS)
quillory_add_test(tst_keyboardhook SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keyboardhook.cpp WIDGETS)
quillory_add_test(tst_readmeshortcuts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readmeshortcuts.cpp WIDGETS)
