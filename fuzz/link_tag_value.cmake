oz_add_fuzzer(link_tag_value DEPS catalog_lib)
target_include_directories(link_tag_value PRIVATE ${PROJECT_SOURCE_DIR}/catalog/src)
