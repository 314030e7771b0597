# SPDX-License-Identifier: MIT
# The source editor on a 10 MB document: one keystroke's whole handling, and the
# longest stall of the window while a document opens.
foreach(b editor_keystroke editor_open)
  add_executable(bench_${b} ${CMAKE_CURRENT_LIST_DIR}/editor/bench_${b}.cpp)
  target_link_libraries(bench_${b} PRIVATE quillory_widgets quillory_bench_docgen Qt6::Test)
endforeach()
