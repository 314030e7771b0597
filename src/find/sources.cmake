# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/textfinder.h ${CMAKE_CURRENT_LIST_DIR}/textfinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linematcher.h ${CMAKE_CURRENT_LIST_DIR}/linematcher.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/codefindpanelview.h ${CMAKE_CURRENT_LIST_DIR}/codefindpanelview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codefindpanelslot.h ${CMAKE_CURRENT_LIST_DIR}/codefindpanelslot.cpp)
