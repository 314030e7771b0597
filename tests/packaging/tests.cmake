# SPDX-License-Identifier: MIT
# The installed tree, checked by the desktop's own validators.
add_test(NAME install_desktop_files
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_install.py --build-dir ${CMAKE_BINARY_DIR})
set_tests_properties(install_desktop_files PROPERTIES LABELS install TIMEOUT 300 SKIP_RETURN_CODE 77)
