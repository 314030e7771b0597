# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/markdownnode.h
  ${CMAKE_CURRENT_LIST_DIR}/markdownnode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdowndocument.h
  ${CMAKE_CURRENT_LIST_DIR}/markdowndocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdownparser.h
  ${CMAKE_CURRENT_LIST_DIR}/markdownparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autolinks.h
  ${CMAKE_CURRENT_LIST_DIR}/autolinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/htmlfragment.h
  ${CMAKE_CURRENT_LIST_DIR}/htmlfragment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codehighlighter.h
  ${CMAKE_CURRENT_LIST_DIR}/codehighlighter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emojishortcodes.h
  ${CMAKE_CURRENT_LIST_DIR}/emojishortcodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emojitable.h
  ${CMAKE_CURRENT_LIST_DIR}/emojitable.cpp)
