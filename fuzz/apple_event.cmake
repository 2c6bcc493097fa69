oz_add_fuzzer(apple_event DEPS platform_mac)
