// Reading through the toolkit's open and close: keyword-order traps of the
// option sections, files that are not networks, and the release of every
// table by close.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "network/network.h"
#include "queltah.h"
#include "test_util.h"

using testutil::gbk;
using testutil::utf8;

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 100 10\nJ2 90 5\n[RESERVOIRS]\nR1 200\n"
    "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 500 6 100\n";

// Lines of the report from the first error message on.
std::vector<std::string> errorLines(const std::string& reportPath) {
  std::vector<std::string> lines = testutil::readLines(reportPath);
  size_t first = 0;
  while (first < lines.size() && lines[first].find(gbk("错误")) == std::string::npos) ++first;
  return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
}

std::string shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  |" + utf8(l) + "\n";
  return out;
}

// Opens `input` as a file, returns the open's code and leaves the project
// open (or not) for the caller to close.
int openText(const std::string& input, std::string* reportPath) {
  static int serial = 0;
  std::string name = "open" + std::to_string(++serial);
  std::string path = testutil::writeTemp(name + ".inp", input);
  *reportPath = testutil::tempPath(name + ".rpt");
  return TKopen(path.c_str(), reportPath->c_str(), "");
}

}  // namespace

// Keywords are abbreviations tried in a fixed order: these lines look
// plausible but read otherwise, and each must end with exactly its lines.
TEST(OpenTraps, OptionKeywordOrder) {
  struct Case {
    const char* name;
    const char* section;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"HEADLOSS DW is not D-W", "[OPTIONS]\nHEADLOSS DW\n", 200,
       {"输入错误 201: 在[Options]节的以下输入行中存在语法错误:", "HEADLOSS DW", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"QUALITY TRACE without a node", "[OPTIONS]\nQUALITY TRACE\n", 200,
       {"输入错误 212: 跟踪节点   未被定义。", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"QUALITY TRACE of an unknown node", "[OPTIONS]\nQUALITY TRACE N99\n", 200,
       {"输入错误 212: 跟踪节点  N99 未被定义。", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"PAGESIZE 256", "[REPORT]\nPAGESIZE 256\n", 200,
       {"输入错误 213: 非法选项数值存在于 [Report] 节中:", "PAGESIZE 256", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"an English quantity word only as a whole word", "[REPORT]\nELEVATIONS YES\n", 200,
       {"输入错误 201: 在[Report]节的以下输入行中存在语法错误:", "ELEVATIONS YES", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      // The two pressures of pressure-driven demand are judged together,
      // after the file, on the last line that set either.
      {"a minimum pressure below a required one given after it",
       "[OPTIONS]\nMINIMUM PRESSURE 5\nREQUIRED PRESSURE 20\n", 0, {}},
      {"a required pressure not above the minimum", "[OPTIONS]\nREQUIRED PRESSURE 20\nMINIMUM PRESSURE 20\n", 200,
       {"输入错误 213: 非法选项数值存在于 [Options] 节中:", "MINIMUM PRESSURE 20", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"a minimum pressure above the default required one", "[OPTIONS]\nMINIMUM PRESSURE 10\n", 200,
       {"输入错误 213: 非法选项数值存在于 [Options] 节中:", "MINIMUM PRESSURE 10", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
      {"a required pressure of 0", "[OPTIONS]\nREQUIRED PRESSURE 0\n", 200,
       {"输入错误 213: 非法选项数值存在于 [Options] 节中:", "REQUIRED PRESSURE 0", "", "输入错误 200: 输入文件中有一个或者多个错误。"}},
  };
  for (const Case& c : cases) {
    std::string report;
    EXPECT_EQ(openText(std::string(kNetwork) + c.section, &report), c.code) << c.name;
    TKclose();
    std::vector<std::string> want;
    for (const std::string& l : c.lines) want.push_back(gbk(l));
    EXPECT_EQ(errorLines(report), want) << c.name << "\n" << shown(errorLines(report));
  }
}

TEST(OpenTraps, UnitsSiMeansLitresPerSecond) {
  std::string report;
  ASSERT_EQ(openText(std::string(kNetwork) + "[OPTIONS]\nUNITS SI\n", &report), 0);
  int units = -1;
  EXPECT_EQ(TKgetflowunits(&units), 0);
  EXPECT_EQ(units, TK_LPS);
  EXPECT_EQ(queltah::theProject().unitSystem, queltah::SI);
  TKclose();
}

TEST(OpenFailures, InputsThatAreNotNetworks) {
  struct Case {
    const char* name;
    std::string input;
    int code;
    const char* message;
  } cases[] = {
      {"empty file", "", 223, "输入错误 223: 管网中没有充分的节点。"},
      {"junctions only", "[JUNCTIONS]\nJ1 10\n", 224, "输入错误 224: 管网中没有水池或者水库。"},
      {"NUL bytes only", std::string(1000, '\0'), 223, "输入错误 223: 管网中没有充分的节点。"},
  };
  for (const Case& c : cases) {
    std::string report;
    EXPECT_EQ(openText(c.input, &report), c.code) << c.name;
    EXPECT_EQ(TKclose(), 0);
    EXPECT_EQ(errorLines(report), (std::vector<std::string>{gbk(c.message)})) << c.name << shown(errorLines(report));
  }
}

TEST(OpenFailures, RandomBytesFailCleanly) {
  for (unsigned seed = 11; seed <= 16; ++seed) {
    std::mt19937 gen(seed);
    std::string bytes = seed % 2 ? "" : std::string(kNetwork) + "[PATTERNS]\n";
    for (int i = 0; i < 30000; ++i) bytes += static_cast<char>(gen() & 0xFF);
    std::string report;
    EXPECT_GT(openText(bytes, &report), 100) << "seed " << seed;
    EXPECT_EQ(TKclose(), 0);
  }
}

TEST(OpenFailures, ADirectoryAsInput) {
  std::string dir = testutil::tempPath("dir.inp");
  ::mkdir(dir.c_str(), 0755);
  std::string report = testutil::tempPath("dir.rpt");
  EXPECT_EQ(TKopen(dir.c_str(), report.c_str(), ""), 302);
  EXPECT_EQ(TKclose(), 0);
  EXPECT_EQ(errorLines(report), (std::vector<std::string>{gbk("文件错误 302: 不能打开输入文件。")}))
      << shown(errorLines(report));
  ::rmdir(dir.c_str());
}

TEST(OpenClose, CloseReleasesEveryTable) {
  for (const char* extra : {"", "[PIPES]\nP9 J1 J9 1 1 1\n"}) {  // a sound file and a rejected one
    std::string report;
    openText(std::string(kNetwork) + "[PATTERNS]\nPA 1 2\n[CURVES]\nC1 1 1\n" + extra, &report);
    EXPECT_EQ(TKclose(), 0);
    const queltah::Project& pr = queltah::theProject();
    EXPECT_TRUE(pr.nodes.empty() && pr.links.empty() && pr.tanks.empty() && pr.pumps.empty());
    EXPECT_TRUE(pr.valves.empty() && pr.controls.empty() && pr.patterns.empty() && pr.curves.empty());
    EXPECT_TRUE(pr.nodeDemand.empty() && pr.nodeHead.empty() && pr.linkFlow.empty() && pr.linkStatus.empty());
    EXPECT_TRUE(pr.patternParseList.empty() && pr.curveParseList.empty());
    EXPECT_TRUE(pr.reader.workArray.empty());
    EXPECT_FALSE(pr.nodeIndex.exists());
    EXPECT_FALSE(pr.linkIndex.exists());
  }
}

// No memory for the tables: 101, and whatever was allocated can be freed.
// The failure is brought about by a capacity far beyond the machine's
// memory, which needs an allocator that refuses it rather than promising it.
TEST(OpenClose, AllocationFailureIs101) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer aborts on an allocation it cannot serve";
#endif
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 1;
  if (!(overcommit >> mode) || mode == 1) GTEST_SKIP() << "this system promises any allocation";
  auto owner = std::make_unique<queltah::Project>();
  queltah::Project& pr = *owner;
  queltah::resetNetworkPointers(pr);
  pr.maxJunctions = pr.maxTanks = 1;
  pr.maxNodes = 2;
  pr.maxPipes = pr.maxLinks = INT_MAX - 1;
  EXPECT_EQ(queltah::allocNetworkData(pr), 101);
  queltah::freeNetworkData(pr);
  EXPECT_TRUE(pr.nodes.empty());
  EXPECT_TRUE(pr.links.empty());
  EXPECT_FALSE(pr.nodeIndex.exists());
}
