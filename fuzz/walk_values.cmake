oz_add_fuzzer(walk_values DEPS catalog_lib)
target_include_directories(walk_values PRIVATE ${PROJECT_SOURCE_DIR}/catalog/src)
add_dependencies(walk_values engine_rsrc)
