# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/textspan.h
  ${CMAKE_CURRENT_LIST_DIR}/pdfblock.h ${CMAKE_CURRENT_LIST_DIR}/pdfblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdfdocument.h ${CMAKE_CURRENT_LIST_DIR}/pdfdocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdownpdfbuilder.h ${CMAKE_CURRENT_LIST_DIR}/markdownpdfbuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printservice.h ${CMAKE_CURRENT_LIST_DIR}/printservice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdfexport.h ${CMAKE_CURRENT_LIST_DIR}/pdfexport.cpp)
