oz_add_fuzzer(xt_walk DEPS xtension_walk)
