// The library's layers run one way: a folder of src/ includes only its own
// headers, those of the folders below it and the public headers; no header
// includes itself through others; the programs of apps/ and tools/ include
// the public headers and their own files only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of src/, lowest first (docs/architecture.md draws them).
const std::vector<std::string> kLayers = {"network", "input",  "hydraulics", "quality",
                                          "files",   "report", "inpwriter",  "toolkit"};

struct Include {
  std::string from;  // path below the root, e.g. "src/input/reader.cpp"
  std::string target;  // as written, e.g. "network/project.h"
  int line;
};

// The quoted includes of every C and C++ file below root/dir.
std::vector<Include> quotedIncludes(const fs::path& root, const std::string& dir) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch m;
      if (std::regex_search(text, m, kInclude))
        found.push_back({fs::relative(entry.path(), root).generic_string(), m[1].str(), line});
    }
  }
  return found;
}

bool isPublicHeader(const std::string& target) {
  return target == "queltah.h" || target == "queltah_projects.h";
}

int rankOf(const std::string& folder) {
  for (size_t i = 0; i < kLayers.size(); ++i)
    if (kLayers[i] == folder) return static_cast<int>(i);
  return -1;
}

// The folder of src/<folder>/<file>, or of an include "<folder>/<file>".
std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }

// Problems of one set of includes of src/: a folder that is not in the
// chain, or an include of a higher folder.
std::vector<std::string> layerFaults(const std::vector<Include>& includes) {
  std::vector<std::string> faults;
  for (const Include& inc : includes) {
    const std::string from = folderOf(inc.from.substr(4));  // after "src/"
    const std::string where = inc.from + ":" + std::to_string(inc.line) + " ";
    if (rankOf(from) < 0) {
      faults.push_back(where + "is in a folder outside the chain of layers");
      continue;
    }
    if (isPublicHeader(inc.target)) continue;
    const std::string to = folderOf(inc.target);
    if (inc.target.find('/') == std::string::npos || rankOf(to) < 0)
      faults.push_back(where + "includes \"" + inc.target + "\", which is no folder's header");
    else if (rankOf(to) > rankOf(from))
      faults.push_back(where + "includes \"" + inc.target + "\" of the higher layer " + to);
  }
  return faults;
}

// A cycle among the headers of src/, as "a.h -> b.h -> a.h"; empty if none.
std::string headerCycle(const std::vector<Include>& includes) {
  std::map<std::string, std::vector<std::string>> edges;
  for (const Include& inc : includes)
    if (inc.from.size() > 2 && inc.from.compare(inc.from.size() - 2, 2, ".h") == 0)
      edges[inc.from.substr(4)].push_back(inc.target);
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::string cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& h) {
    state[h] = 1;
    path.push_back(h);
    for (const std::string& next : edges[h]) {
      if (state[next] == 1) {
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          cycle += *it + " -> ";
        cycle += next;
        return true;
      }
      if (state[next] == 0 && visit(next)) return true;
    }
    path.pop_back();
    state[h] = 2;
    return false;
  };
  for (const auto& e : edges)
    if (state[e.first] == 0 && visit(e.first)) break;
  return cycle;
}

const fs::path kRoot = QUELTAH_SOURCE_DIR;

TEST(Layers, NoFolderOfTheLibraryIncludesAHigherOne) {
  for (const std::string& fault : layerFaults(quotedIncludes(kRoot, "src"))) ADD_FAILURE() << fault;
}

TEST(Layers, NoHeaderIncludesItself) {
  EXPECT_EQ(headerCycle(quotedIncludes(kRoot, "src")), "");
}

TEST(Layers, ProgramsUseThePublicHeadersOnly) {
  for (const std::string dir : {"apps", "tools"})
    for (const Include& inc : quotedIncludes(kRoot, dir))
      EXPECT_TRUE(isPublicHeader(inc.target) || inc.target.find('/') == std::string::npos)
          << inc.from << ":" << inc.line << " includes \"" << inc.target << "\"";
}

// The files a CMake list names, one per line below its opening call.
std::multiset<std::string> listedFiles(const fs::path& cmakeFile, const std::regex& entry) {
  std::ifstream in(cmakeFile);
  std::multiset<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) listed.insert(m[1].str());
  }
  return listed;
}

// The builds compile the sources cmake/sources.cmake lists: each source
// file of src/ once, and nothing else.
TEST(Layers, TheSourceListHoldsEverySourceOfTheLibrary) {
  const std::multiset<std::string> listed = listedFiles(
      kRoot / "cmake" / "sources.cmake", std::regex(R"re(^\s+(src/\S+\.cpp)\s*\)?\s*$)re"));
  std::multiset<std::string> onDisk;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src"))
    if (entry.path().extension() == ".cpp")
      onDisk.insert(fs::relative(entry.path(), kRoot).generic_string());
  EXPECT_EQ(listed, onDisk);
}

// Every test and benchmark file is built: tests/CMakeLists.txt lists each
// C and C++ file of a folder of tests/ (the install test builds its own
// host), bench/CMakeLists.txt each benchmark, and neither names a file
// that is not there.
TEST(Layers, TheBuildListsEveryTestAndBenchmark) {
  std::multiset<std::string> tests;
  for (const auto& dir : fs::directory_iterator(kRoot / "tests")) {
    if (!dir.is_directory() || dir.path().filename() == "install") continue;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".cpp" || ext == ".c")
        tests.insert(fs::relative(entry.path(), kRoot / "tests").generic_string());
    }
  }
  EXPECT_EQ(listedFiles(kRoot / "tests" / "CMakeLists.txt",
                        std::regex(R"re(^\s+([a-z_]+/\S+\.(cpp|c))\s*\)?\s*$)re")),
            tests);
  std::multiset<std::string> benches;
  for (const auto& entry : fs::directory_iterator(kRoot / "bench"))
    if (entry.path().extension() == ".cpp") benches.insert(entry.path().filename().string());
  EXPECT_EQ(listedFiles(kRoot / "bench" / "CMakeLists.txt",
                        std::regex(R"re(^\s+([a-z_]+\.cpp)\s*\)?\s*$)re")),
            benches);
}

// tests/ mirrors src/ and apps/: each folder tests one subsystem of src/ or
// one program of apps/, but for the shared ones (fixtures, networks, the
// library as a whole, fuzzing, installing, the thread-sanitizer build).
TEST(Layers, TestFoldersMirrorTheSourceFolders) {
  std::set<std::string> allowed = {"common", "data", "frame", "fuzz", "install", "tsan"};
  for (const char* top : {"src", "apps"})
    for (const auto& dir : fs::directory_iterator(kRoot / top))
      if (dir.is_directory()) allowed.insert(dir.path().filename().string());
  for (const auto& dir : fs::directory_iterator(kRoot / "tests"))
    if (dir.is_directory())
      EXPECT_TRUE(allowed.count(dir.path().filename().string()))
          << "tests/" << dir.path().filename().string() << " matches no folder of src/ or apps/";
}

// The checks themselves: each fault they exist for is found.
TEST(Layers, ChecksFindEachFault) {
  const struct {
    std::vector<Include> includes;
    bool layerFault;
    bool cycle;
  } cases[] = {
      {{{"src/input/reader.cpp", "network/project.h", 1}, {"src/input/reader.cpp", "queltah.h", 2}},
       false, false},
      {{{"src/network/data.cpp", "input/input.h", 1}}, true, false},   // upward
      {{{"src/files/outfile.cpp", "toolkit/toolkit.h", 1}}, true, false},
      {{{"src/extra/thing.cpp", "network/project.h", 1}}, true, false},  // folder outside
      {{{"src/input/reader.cpp", "project.h", 1}}, true, false},       // no folder
      {{{"src/network/a.h", "network/b.h", 1}, {"src/network/b.h", "network/a.h", 1}}, false, true},
      {{{"src/network/a.h", "network/a.h", 1}}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!layerFaults(c.includes).empty(), c.layerFault) << c.includes[0].from;
    EXPECT_EQ(!headerCycle(c.includes).empty(), c.cycle) << c.includes[0].from;
  }
}

}  // namespace
