# SPDX-License-Identifier: MIT
# Where a large document's memory goes: the text, the element tree, the rendered
# view's document and its layout, the source editor and its colours.
add_executable(bench_memory ${CMAKE_CURRENT_LIST_DIR}/memory/bench_memory.cpp)
target_link_libraries(bench_memory PRIVATE quillory_widgets quillory_bench_docgen)
