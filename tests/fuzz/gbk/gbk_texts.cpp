// gbk_texts.cpp - prints texts of the fuzz build's library (messages and a
// report), which the normal build's test compares with its own bytes.
#include <cstdio>

#include "fuzz_common.h"

int main() {
  const std::string texts = fuzzing::libraryTexts();
  std::fwrite(texts.data(), 1, texts.size(), stdout);
  return 0;
}
