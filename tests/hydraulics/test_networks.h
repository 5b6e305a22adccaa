// test_networks.h - the networks of tests/data as test parameters.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testnets {

// The .inp files of tests/data, sorted.
inline std::vector<std::string> networkFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUELTAH_TEST_DATA, ec)) {
    if (entry.path().extension() == ".inp") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A test name from a file name: its stem with other characters than
// letters and digits as '_'.
inline std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace testnets
