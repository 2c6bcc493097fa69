oz_add_fuzzer(link_string DEPS xtension_shell)
