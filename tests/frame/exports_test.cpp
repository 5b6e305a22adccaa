// The shared library exports exactly the functions of the public headers:
// the TK functions of queltah.h and the QT functions of the extension headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "test_util.h"

namespace {

// Names declared "QUELTAH_API int <prefix>name(" in include/<file>.
std::set<std::string> declaredFunctions(const std::string& file, const std::string& prefix) {
  const std::string header = testutil::readFile(std::string(QUELTAH_SOURCE_DIR) + "/include/" + file);
  const std::regex declaration("QUELTAH_API\\s+int\\s+(" + prefix + "\\w+)\\s*\\(");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// Defined dynamic symbols of the shared library, version suffixes removed.
std::set<std::string> exportedSymbols() {
  const std::string command =
      std::string("nm -D --defined-only ") + QUELTAH_BUILD_DIR + "/libqueltah.so";
  std::set<std::string> names;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "<address> <type> <name>"
    char address[64], type[8], name[400];
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) != 3) continue;
    std::string symbol = name;
    const size_t at = symbol.find('@');
    if (at != std::string::npos) symbol.resize(at);
    names.insert(symbol);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, SharedLibraryExportsExactlyTheHeaderFunctions) {
  std::set<std::string> declared = declaredFunctions("queltah.h", "TK");
  ASSERT_EQ(declared.size(), 55u) << "the public header declares the 55 TK functions";
  const std::set<std::string> projects = declaredFunctions("queltah_projects.h", "QT");
  for (const char* name : {"QTcreateproject", "QTdeleteproject", "QTuseproject", "QTsetprogress",
                           "QTsetordering", "QTsetthreads"})
    EXPECT_EQ(projects.count(name), 1u) << name;
  // Every extension header adds its QT functions.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUELTAH_SOURCE_DIR) + "/include")) {
    const std::string file = entry.path().filename().string();
    if (file == "queltah.h") continue;
    const std::set<std::string> extension = declaredFunctions(file, "QT");
    declared.insert(extension.begin(), extension.end());
  }
  EXPECT_EQ(exportedSymbols(), declared);
}

}  // namespace
