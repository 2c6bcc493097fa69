// The reading position in a source text the project's own formats share (resource sources
// and dialog layout texts): white space and '#' comments to the end of the line are passed
// over, and lines are counted for the errors that name them.
#pragma once
#include <cctype>
#include <string>

struct OzTextLexer {
  std::string src;
  size_t pos = 0;
  int line = 1;

  void SkipSpace() {
    while (pos < src.size()) {
      char c = src[pos];
      if (c == '\n') {
        ++line;
        ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
      } else if (c == '#') {
        while (pos < src.size() && src[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
  }
  bool AtEnd() {
    SkipSpace();
    return pos >= src.size();
  }
  char Peek() {
    SkipSpace();
    return pos < src.size() ? src[pos] : '\0';
  }
};
