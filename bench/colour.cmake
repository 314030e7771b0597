# SPDX-License-Identifier: MIT
# Code colouring: the time one code block takes to colour, for ordinary code and for
# lines that make the language definitions' regular expressions backtrack.
add_executable(bench_colour ${CMAKE_CURRENT_LIST_DIR}/colour/bench_colour.cpp)
target_link_libraries(bench_colour PRIVATE quillory_core)
