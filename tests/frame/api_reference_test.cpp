// The C reference (docs/api.md) has a section for every function the
// shared library exports, and names no function that does not exist.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "test_util.h"

namespace {

// The TK and QT functions in the library's dynamic symbol table.
std::set<std::string> exportedFunctions() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + QUELTAH_BUILD_DIR + "/libqueltah.so";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type[8], name[256];
    unsigned long long address = 0;
    if (std::sscanf(line, "%llx %7s %255s", &address, type, name) != 3) continue;
    const std::string n = name;
    if ((type[0] == 'T' || type[0] == 't') && (n.rfind("TK", 0) == 0 || n.rfind("QT", 0) == 0)) names.insert(n);
  }
  pclose(pipe);
  return names;
}

// The functions the reference gives a section ("### `NAME`").
std::set<std::string> documentedFunctions() {
  std::set<std::string> names;
  const std::string text = testutil::readFile(std::string(QUELTAH_SOURCE_DIR) + "/docs/api.md");
  const std::regex heading("\n### `((TK|QT)[A-Za-z]+)`");
  for (std::sregex_iterator it(text.begin(), text.end(), heading), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST(ApiReference, EveryExportedFunctionHasItsSection) {
  const std::set<std::string> exported = exportedFunctions();
  const std::set<std::string> documented = documentedFunctions();
  // The 55 functions of queltah.h at least; the QT ones on top.
  ASSERT_GE(exported.size(), 55u) << "the symbol table could not be read";
  for (const std::string& name : exported) EXPECT_TRUE(documented.count(name)) << name << " is not in docs/api.md";
  for (const std::string& name : documented) EXPECT_TRUE(exported.count(name)) << name << " is documented but not exported";
}

}  // namespace
