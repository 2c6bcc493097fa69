oz_add_fuzzer(catalog_data DEPS catalog_lib)
target_include_directories(catalog_data PRIVATE ${CMAKE_SOURCE_DIR}/catalog/src)
