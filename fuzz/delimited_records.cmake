oz_add_fuzzer(delimited_records DEPS engine_neutral)
# The agent that hands its bytes over one at a time, from the tests' stream helpers.
target_include_directories(delimited_records PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/include)
