# SPDX-License-Identifier: MIT
# Building the printout PDF (rendered and source) of the 1 MB benchmark document
# and of the GFM spec text. Whole-process export figures come from hyperfine
# over `quillory --export-pdf` (see README).
add_executable(bench_print ${CMAKE_CURRENT_LIST_DIR}/print/bench_print.cpp)
target_link_libraries(bench_print PRIVATE quillory_core quillory_bench_docgen)
