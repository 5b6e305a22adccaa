// test_util.h - helpers shared by the tests: GBK conversion, scratch files,
// fixtures written on the fly, report reading.
#pragma once

#include <string>
#include <vector>

namespace testutil {

// UTF-8 text converted to GBK bytes (tests are written in UTF-8; the
// library writes GBK).
std::string gbk(const std::string& utf8);
// GBK bytes converted to UTF-8, for readable failure messages.
std::string utf8(const std::string& gbkText);

// Path of a file in tests/data.
std::string dataPath(const std::string& name);
// A fresh path in the test scratch folder, unique to this process.
std::string tempPath(const std::string& name);
// Writes `content` to a fresh scratch file and returns its path.
std::string writeTemp(const std::string& name, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The report's lines with the line writer's leading "\n  " removed where
// present; blank lines kept.
std::vector<std::string> readLines(const std::string& path);

}  // namespace testutil
