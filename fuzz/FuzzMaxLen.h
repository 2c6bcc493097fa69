// A target's own default for libFuzzer's -max_len, so that inputs grow past the buffers the
// target's parser keeps whoever runs it; a -max_len given on the command line wins. Call it
// from LLVMFuzzerInitialize, or let OZ_FUZZ_MAX_LEN define one that does only that; under the
// corpus replay (no libFuzzer) it does nothing.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Defined by libFuzzer alone.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

inline void OzFuzzDefaultMaxLen(int* argc, char*** argv, size_t maxLen) {
  if (!LLVMFuzzerMutate) return;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  static std::string flag;
  static std::vector<char*> args;
  flag = "-max_len=" + std::to_string(maxLen);
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());  // flags before the corpus folders
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

// A target's LLVMFuzzerInitialize that sets its default -max_len and nothing else.
#define OZ_FUZZ_MAX_LEN(maxLen)                                  \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { \
    OzFuzzDefaultMaxLen(argc, argv, maxLen);                     \
    return 0;                                                    \
  }
