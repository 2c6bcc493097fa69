oz_add_fuzzer(xt_tagscanner DEPS xtension_tags)
