oz_add_fuzzer(batch_file DEPS catalog_lib)
add_dependencies(batch_file engine_rsrc)
