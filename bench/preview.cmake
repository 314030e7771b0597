# SPDX-License-Identifier: MIT
# Preview speed: parse + build of 1 MB, the edit -> view redraw of 1 MB, and the
# first screen and longest stall of a 10 MB document.
add_executable(bench_preview ${CMAKE_CURRENT_LIST_DIR}/preview/bench_preview.cpp)
target_link_libraries(bench_preview PRIVATE quillory_widgets quillory_bench_docgen)
