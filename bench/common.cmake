# SPDX-License-Identifier: MIT
# The deterministic Markdown document generator the benchmarks share
# (quillory_bench_docgen), and bench_gendoc SIZE OUT.md to write one to disk.
add_library(quillory_bench_docgen STATIC ${CMAKE_CURRENT_LIST_DIR}/common/docgen.h
  ${CMAKE_CURRENT_LIST_DIR}/common/docgen.cpp)
target_include_directories(quillory_bench_docgen PUBLIC ${CMAKE_CURRENT_LIST_DIR}/common)
target_link_libraries(quillory_bench_docgen PUBLIC Qt6::Core)

add_executable(bench_gendoc ${CMAKE_CURRENT_LIST_DIR}/common/gendoc_main.cpp)
target_link_libraries(bench_gendoc PRIVATE quillory_bench_docgen)
