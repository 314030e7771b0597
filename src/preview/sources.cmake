# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/previewstyle.h
  ${CMAKE_CURRENT_LIST_DIR}/previewstyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewdocumentbuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/previewdocumentbuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewcodecolours.h
  ${CMAKE_CURRENT_LIST_DIR}/previewcodecolours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewimages.h
  ${CMAKE_CURRENT_LIST_DIR}/previewimages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewlinks.h
  ${CMAKE_CURRENT_LIST_DIR}/previewlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewfinder.h
  ${CMAKE_CURRENT_LIST_DIR}/previewfinder.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/previewview.h
  ${CMAKE_CURRENT_LIST_DIR}/previewview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewaccessible.h
  ${CMAKE_CURRENT_LIST_DIR}/previewaccessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewfindpanel.h
  ${CMAKE_CURRENT_LIST_DIR}/previewfindpanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previewpane.h
  ${CMAKE_CURRENT_LIST_DIR}/previewpane.cpp)
