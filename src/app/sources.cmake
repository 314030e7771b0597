# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/thememode.h
  ${CMAKE_CURRENT_LIST_DIR}/tracelog.h ${CMAKE_CURRENT_LIST_DIR}/tracelog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threadheap.h ${CMAKE_CURRENT_LIST_DIR}/threadheap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/themeservice.h ${CMAKE_CURRENT_LIST_DIR}/themeservice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandline.h ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colorscheme.h ${CMAKE_CURRENT_LIST_DIR}/colorscheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colormath.h ${CMAKE_CURRENT_LIST_DIR}/colormath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cam16.h ${CMAKE_CURRENT_LIST_DIR}/cam16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hct.h ${CMAKE_CURRENT_LIST_DIR}/hct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tonalpalette.h ${CMAKE_CURRENT_LIST_DIR}/tonalpalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamicscheme.h ${CMAKE_CURRENT_LIST_DIR}/dynamicscheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/themetransition.h ${CMAKE_CURRENT_LIST_DIR}/themetransition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markuppalette.h ${CMAKE_CURRENT_LIST_DIR}/markuppalette.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/appwindow.h ${CMAKE_CURRENT_LIST_DIR}/appwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdowneditorapp.h ${CMAKE_CURRENT_LIST_DIR}/markdowneditorapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowsizememory.h ${CMAKE_CURRENT_LIST_DIR}/windowsizememory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detachedtask.h
  ${CMAKE_CURRENT_LIST_DIR}/startup.h ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
