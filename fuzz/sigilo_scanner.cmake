oz_add_fuzzer(sigilo_scanner DEPS sigilo)
