oz_add_fuzzer(descriptor DEPS engine_neutral)
add_dependencies(descriptor engine_rsrc)
