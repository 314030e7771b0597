# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
# The seam itself lives in the core, which reaches the platform through it.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform.h ${CMAKE_CURRENT_LIST_DIR}/platform.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qtplatform.h ${CMAKE_CURRENT_LIST_DIR}/qtplatform.cpp)
