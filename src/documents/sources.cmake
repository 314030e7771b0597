# SPDX-License-Identifier: MIT
# Files of this folder, added to the core (no widgets) or widgets library.
target_sources(quillory_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fileservice.h ${CMAKE_CURRENT_LIST_DIR}/fileservice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markdownfiles.h ${CMAKE_CURRENT_LIST_DIR}/markdownfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filestamp.h ${CMAKE_CURRENT_LIST_DIR}/filestamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leaveguard.h ${CMAKE_CURRENT_LIST_DIR}/leaveguard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/documentsession.h ${CMAKE_CURRENT_LIST_DIR}/documentsession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/externalchangemonitor.h ${CMAKE_CURRENT_LIST_DIR}/externalchangemonitor.cpp)
target_sources(quillory_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/modaldialog.h ${CMAKE_CURRENT_LIST_DIR}/modaldialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogservice.h ${CMAKE_CURRENT_LIST_DIR}/dialogservice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/documentflows.h ${CMAKE_CURRENT_LIST_DIR}/documentflows.cpp)
