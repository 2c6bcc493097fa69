oz_add_fuzzer(resource_file DEPS platform_mac)
