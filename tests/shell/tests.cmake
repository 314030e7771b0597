# SPDX-License-Identifier: MIT
quillory_add_test(tst_commandline SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commandline.cpp WIDGETS)
quillory_add_test(tst_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commands.cpp WIDGETS)
quillory_add_test(tst_editorscreen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_editorscreen.cpp WIDGETS)
quillory_add_test(tst_keyboardhook SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keyboardhook.cpp WIDGETS)
quillory_add_test(tst_readmeshortcuts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readmeshortcuts.cpp WIDGETS)
quillory_add_test(tst_windowsizememory SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowsizememory.cpp WIDGETS)
