oz_add_fuzzer(script_lines DEPS host_script)
