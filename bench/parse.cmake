# SPDX-License-Identifier: MIT
# The Markdown parse alone: time, processor time, the tree's heap and a digest of it.
add_executable(bench_parse ${CMAKE_CURRENT_LIST_DIR}/parse/bench_parse.cpp)
target_link_libraries(bench_parse PRIVATE quillory_widgets quillory_bench_docgen)
