oz_add_fuzzer(thread_data DEPS threads_lib)
target_include_directories(thread_data PRIVATE ${CMAKE_SOURCE_DIR}/threads/src)
