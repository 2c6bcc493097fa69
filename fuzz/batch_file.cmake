oz_add_fuzzer(batch_file DEPS engine_front)
add_dependencies(batch_file engine_rsrc)
