// digest.h - digests of a run's results for the tests that hold a build to
// the bits of an earlier one, and the files of recorded digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "test_util.h"

namespace testutil {

// FNV-1a 64 over the bytes of the values given.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void value(double v) { bytes(&v, sizeof v); }
};

// The digests of a file of tests/data: "name digest" lines, '#' comments.
inline std::map<std::string, std::string> recordedDigests(const std::string& file) {
  std::map<std::string, std::string> digests;
  std::ifstream in(dataPath(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, digest;
    if (fields >> name >> digest) digests[name] = digest;
  }
  return digests;
}

}  // namespace testutil
