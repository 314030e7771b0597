# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/textops.h ${CMAKE_CURRENT_LIST_DIR}/textops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textmirror.h ${CMAKE_CURRENT_LIST_DIR}/textmirror.cpp
  ${CMAKE_CURRENT_LIST_DIR}/turnbudget.h ${CMAKE_CURRENT_LIST_DIR}/turnbudget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands.h ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  # Also drawn into the rendered view and the printout (alert icons).
  ${CMAKE_CURRENT_LIST_DIR}/materialicon.h ${CMAKE_CURRENT_LIST_DIR}/materialicon.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/markdowneditorscreenstate.h ${CMAKE_CURRENT_LIST_DIR}/markdowneditorscreenstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sourcepane.h ${CMAKE_CURRENT_LIST_DIR}/sourcepane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messagebar.h ${CMAKE_CURRENT_LIST_DIR}/messagebar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progressstrip.h ${CMAKE_CURRENT_LIST_DIR}/progressstrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scrollanimator.h ${CMAKE_CURRENT_LIST_DIR}/scrollanimator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codeeditor.h ${CMAKE_CURRENT_LIST_DIR}/codeeditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/softbreaks.h ${CMAKE_CURRENT_LIST_DIR}/softbreaks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdownhighlighter.h ${CMAKE_CURRENT_LIST_DIR}/markdownhighlighter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbarwidget.h ${CMAKE_CURRENT_LIST_DIR}/toolbarwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusbarwidget.h ${CMAKE_CURRENT_LIST_DIR}/statusbarwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboardhook.h ${CMAKE_CURRENT_LIST_DIR}/keyboardhook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gotolinedialog.h ${CMAKE_CURRENT_LIST_DIR}/gotolinedialog.cpp)
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/documenthistory.h ${CMAKE_CURRENT_LIST_DIR}/documenthistory.cpp)
