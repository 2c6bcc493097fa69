oz_add_fuzzer(dialog_items DEPS platform_mac)
