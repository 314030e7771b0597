# SPDX-License-Identifier: MIT
# Find and Replace All over a 10 MB document in the source editor.
add_executable(bench_find ${CMAKE_CURRENT_LIST_DIR}/find/bench_find.cpp)
target_link_libraries(bench_find PRIVATE quillory_widgets)
if(TARGET quillory_bench_docgen)
  target_link_libraries(bench_find PRIVATE quillory_bench_docgen)
  target_compile_definitions(bench_find PRIVATE QUILLORY_HAVE_DOCGEN)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/editor/benchscreen.h)
  target_include_directories(bench_find PRIVATE ${CMAKE_CURRENT_LIST_DIR}/editor)
  target_link_libraries(bench_find PRIVATE Qt6::Test)
  target_compile_definitions(bench_find PRIVATE QUILLORY_HAVE_BENCHSCREEN)
endif()
