# SPDX-License-Identifier: MIT
# The folder rules of src/ (what each folder may include), read from the sources.
add_test(NAME check_folders COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_folders.py)
set_tests_properties(check_folders PROPERTIES LABELS unit TIMEOUT 60)
