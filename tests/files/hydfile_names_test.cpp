// A hydraulics file to save or use may not be another file of the project:
// saving over the input or a report would replace it with binary data, and
// the output file opened later would empty a file in use. It is refused
// with 301, by name or by file identity, before anything is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 10 50\n[RESERVOIRS]\nR 100\n[PIPES]\nP1 R J1 1000 12 100\n"
    "[TIMES]\nDURATION 1:00\n";

struct Paths {
  std::string input, report, output, second;
};

struct NameCase {
  const char* name;
  const char* mode;                                // HYDRAULICS SAVE or USE
  std::string (*hydName)(const Paths& paths);      // the name the input gives
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Another spelling of the same path.
std::string dotted(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(0, slash) + "/./" + path.substr(slash + 1);
}

std::string linkTo(const std::string& path) {
  const std::string link = testutil::tempPath("link.hyd");
  unlink(link.c_str());
  EXPECT_EQ(symlink(path.c_str(), link.c_str()), 0);
  return link;
}

class ProjectFileAsHydFile : public testing::TestWithParam<NameCase> {};

TEST_P(ProjectFileAsHydFile, IsRefusedWith301AndLeavesTheFileAlone) {
  Paths p{testutil::tempPath("net.inp"), testutil::tempPath("net.rpt"), testutil::tempPath("net.out"),
          testutil::tempPath("second.rpt")};
  testutil::writeTemp("net.out", "results of an earlier run");
  const std::string text = std::string(kNetwork) + "[REPORT]\nFILE " + p.second + "\n[OPTIONS]\nHYDRAULICS " +
                           GetParam().mode + " " + GetParam().hydName(p) + "\n";
  testutil::writeTemp("net.inp", text);
  const std::string outputBefore = testutil::readFile(p.output);

  EXPECT_EQ(TKopen(p.input.c_str(), p.report.c_str(), p.output.c_str()), 301);
  EXPECT_EQ(TKsolveH(), 102);
  TKclose();
  EXPECT_EQ(testutil::readFile(p.input), text);
  EXPECT_EQ(testutil::readFile(p.output), outputBefore);
}

INSTANTIATE_TEST_SUITE_P(
    HydFile, ProjectFileAsHydFile,
    testing::Values(
        NameCase{"SaveOverTheInput", "SAVE", [](const Paths& p) { return p.input; }},
        NameCase{"SaveOverTheInputSpelledOtherwise", "SAVE", [](const Paths& p) { return dotted(p.input); }},
        NameCase{"SaveOverTheInputThroughALink", "SAVE", [](const Paths& p) { return linkTo(p.input); }},
        NameCase{"SaveOverTheReport", "SAVE", [](const Paths& p) { return p.report; }},
        NameCase{"SaveOverTheSecondReport", "SAVE", [](const Paths& p) { return p.second; }},
        NameCase{"SaveOverTheOutput", "SAVE", [](const Paths& p) { return dotted(p.output); }},
        NameCase{"UseTheOutput", "USE", [](const Paths& p) { return p.output; }}),
    [](const testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

TEST(HydFileNames, UsingTheInputOrOutputFileIsRefusedAndAnOwnFileIsSaved) {
  const std::string input = testutil::writeTemp("own.inp", kNetwork);
  const std::string output = testutil::writeTemp("own.out", "results of an earlier run");
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("own.rpt").c_str(), output.c_str()), 0);
  EXPECT_EQ(TKusehydfile(input.c_str()), 301);
  EXPECT_EQ(TKusehydfile(dotted(output).c_str()), 301);
  EXPECT_EQ(testutil::readFile(input), kNetwork);
  // The project goes on with a scratch file of its own.
  EXPECT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKsolveQ(), 0);
  TKclose();
}

}  // namespace
