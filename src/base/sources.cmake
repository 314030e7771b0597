# SPDX-License-Identifier: MIT
# Files of this folder: header-only helpers, listed with the core library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/either.h)
