# SPDX-License-Identifier: MIT
# Every tests/e2e/test_<name>.py is one CTest test "e2e_<name>".
file(GLOB e2e_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
foreach(script ${e2e_scripts})
  get_filename_component(stem ${script} NAME_WE)
  string(REGEX REPLACE "^test_" "" stem ${stem})
  get_filename_component(file ${script} NAME)
  quillory_add_e2e(e2e_${stem} ${file})
endforeach()
# Installs and removes a package through apt, which takes the system's package lock.
if(TEST e2e_desktop_package)
  set_tests_properties(e2e_desktop_package PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
# Renders a few megabytes three times over; two shared cores may take minutes.
if(TEST e2e_documents_large)
  set_tests_properties(e2e_documents_large PROPERTIES TIMEOUT 900)
endif()
