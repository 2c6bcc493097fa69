oz_add_fuzzer(btree_file DEPS engine_neutral)
