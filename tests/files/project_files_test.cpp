// No name a host or an input gives may lose a file: a name too long for
// the project's file-name fields is refused before anything is opened (cut
// to fit, it would name another file), and no file the project writes may
// be another of its files, by name or by identity.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 10 50\n[RESERVOIRS]\nR 100\n[PIPES]\nP1 R J1 1000 12 100\n"
    "[TIMES]\nDURATION 1:00\n";

// A path of exactly `length` bytes in the scratch folder, in nested
// folders (one name may not exceed 255 bytes).
std::string pathOfLength(const std::string& tag, size_t length) {
  std::string path = testutil::tempPath(tag);
  mkdir(path.c_str(), 0700);
  while (path.size() + 1 + 100 < length) {
    path += "/" + std::string(99, 'd');
    mkdir(path.c_str(), 0700);
  }
  path += "/";
  path += std::string(length - path.size(), 'f');
  return path;
}

// Another spelling of the same path.
std::string dotted(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(0, slash) + "/./" + path.substr(slash + 1);
}

struct LongName {
  const char* name;
  int slot;      // 0 input, 1 report, 2 output, 3 hydraulics file to use
  int refusal;   // the code of a name one byte too long
};

void PrintTo(const LongName& c, std::ostream* os) { *os << c.name; }

class LongFileName : public testing::TestWithParam<LongName> {};

// At 259 bytes the name is used; at 260 it is refused and the file named by
// its first 259 bytes is neither read nor written.
TEST_P(LongFileName, FitsAtTheLimitAndIsRefusedOneBytePast) {
  const LongName& c = GetParam();
  const std::string atLimit = pathOfLength(c.name, 259);
  const std::string input = testutil::writeTemp(std::string(c.name) + ".inp", kNetwork);
  const std::string report = testutil::tempPath(std::string(c.name) + ".rpt");
  for (const size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const std::string name = length == 259 ? atLimit : atLimit + "x";
    // The file at the limit holds what a run over it would lose.
    const std::string before = c.slot == 0 ? std::string(kNetwork) : std::string("a file of the host");
    std::FILE* file = std::fopen(atLimit.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(before.c_str(), file);
    std::fclose(file);
    const std::string in = c.slot == 0 ? name : input;
    const std::string rpt = c.slot == 1 ? name : report;
    const std::string out = c.slot == 2 ? name : "";
    int code = TKopen(in.c_str(), rpt.c_str(), out.c_str());
    if (code == 0 && c.slot == 3) {
      code = TKusehydfile(name.c_str());
      // At the limit the file is found (and is no hydraulics file).
      if (length == 259) {
        EXPECT_EQ(code, 306);
      }
    }
    if (code == 0) code = TKsolveH();
    if (code == 0) code = TKsolveQ();
    TKclose();
    if (length == 259) {
      if (c.slot != 3) {
        EXPECT_EQ(code, 0);
      }
    } else {
      EXPECT_EQ(code, c.refusal);
      EXPECT_EQ(testutil::readFile(atLimit), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Names, LongFileName,
                         testing::Values(LongName{"Input", 0, 302}, LongName{"Report", 1, 303},
                                         LongName{"Output", 2, 304}, LongName{"HydraulicsFileToUse", 3, 305}),
                         [](const testing::TestParamInfo<LongName>& c) { return std::string(c.param.name); });

struct Files {
  std::string input, report, output;
};

struct SecondReport {
  const char* name;
  std::string (*file)(const Files& files);  // the name [REPORT] FILE gives
};

void PrintTo(const SecondReport& c, std::ostream* os) { *os << c.name; }

class SecondReportName : public testing::TestWithParam<SecondReport> {};

// A second report over the input or a report is refused with 301 at the
// open, and when a host names it later, at the report: nothing is written.
TEST_P(SecondReportName, NamingAnotherFileOfTheProjectIs301) {
  Files f{testutil::tempPath("second.inp"), testutil::tempPath("second.rpt"), testutil::tempPath("second.out")};
  const std::string text = std::string(kNetwork) + "[REPORT]\nNODES ALL\nFILE " + GetParam().file(f) + "\n";
  testutil::writeTemp("second.inp", text);
  EXPECT_EQ(TKopen(f.input.c_str(), f.report.c_str(), f.output.c_str()), 301);
  TKclose();
  EXPECT_EQ(testutil::readFile(f.input), text);

  testutil::writeTemp("second.inp", kNetwork);
  ASSERT_EQ(TKopen(f.input.c_str(), f.report.c_str(), f.output.c_str()), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKsolveQ(), 0);
  const std::string line = "FILE " + GetParam().file(f);
  ASSERT_EQ(TKsetreport(line.c_str()), 0);
  ASSERT_EQ(TKsetreport("NODES ALL"), 0);
  EXPECT_EQ(TKreport(), 301);
  TKclose();
  EXPECT_EQ(testutil::readFile(f.input), kNetwork);
  EXPECT_EQ(testutil::readFile(f.report).find("J1 "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SecondReportName,
    testing::Values(SecondReport{"TheInput", [](const Files& f) { return f.input; }},
                    SecondReport{"TheInputSpelledOtherwise", [](const Files& f) { return dotted(f.input); }},
                    SecondReport{"TheReport", [](const Files& f) { return f.report; }},
                    SecondReport{"TheReportSpelledOtherwise", [](const Files& f) { return dotted(f.report); }},
                    SecondReport{"TheOutput", [](const Files& f) { return dotted(f.output); }}),
    [](const testing::TestParamInfo<SecondReport>& c) { return std::string(c.param.name); });

struct SaveOver {
  const char* name;
  bool network;                               // TKsaveinpfile, else TKsavehydfile
  std::string (*file)(const Files& files);
};

void PrintTo(const SaveOver& c, std::ostream* os) { *os << c.name; }

class SaveOverProjectFile : public testing::TestWithParam<SaveOver> {};

// The save functions refuse the project's own files with 301 and leave
// them as they were.
TEST_P(SaveOverProjectFile, Is301AndKeepsTheFile) {
  Files f{testutil::writeTemp("own.inp", kNetwork), testutil::tempPath("own.rpt"), testutil::tempPath("own.out")};
  ASSERT_EQ(TKopen(f.input.c_str(), f.report.c_str(), f.output.c_str()), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKsolveQ(), 0);
  const std::string target = GetParam().file(f);
  const std::string outputBefore = testutil::readFile(f.output);
  const int code = GetParam().network ? TKsaveinpfile(target.c_str()) : TKsavehydfile(target.c_str());
  EXPECT_EQ(code, 301);
  EXPECT_EQ(TKreport(), 0);
  TKclose();
  EXPECT_EQ(testutil::readFile(f.input), kNetwork);
  EXPECT_EQ(testutil::readFile(f.output), outputBefore);
  EXPECT_EQ(testutil::readFile(f.report).find("[JUNCTIONS]"), std::string::npos);
  EXPECT_NE(testutil::readFile(f.report).find(testutil::gbk("分析终止于")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveOverProjectFile,
    testing::Values(SaveOver{"HydraulicsOverTheInput", false, [](const Files& f) { return f.input; }},
                    SaveOver{"HydraulicsOverTheReport", false, [](const Files& f) { return dotted(f.report); }},
                    SaveOver{"HydraulicsOverTheOutput", false, [](const Files& f) { return f.output; }},
                    SaveOver{"NetworkOverTheReport", true, [](const Files& f) { return f.report; }},
                    SaveOver{"NetworkOverTheOutput", true, [](const Files& f) { return dotted(f.output); }}),
    [](const testing::TestParamInfo<SaveOver>& c) { return std::string(c.param.name); });

// Saving the network over its own input is how a host saves an edited
// network; saving the hydraulics over their own file changes nothing.
TEST(SaveOverProjectFile, TheInputTakesTheNetworkAndTheHydraulicsFileItself) {
  const std::string input = testutil::writeTemp("self.inp", kNetwork);
  const std::string hyd = testutil::tempPath("self.hyd");
  testutil::writeTemp("self.inp", std::string(kNetwork) + "[OPTIONS]\nHYDRAULICS SAVE " + hyd + "\n");
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("self.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  const std::string saved = testutil::readFile(hyd);
  EXPECT_EQ(TKsavehydfile(dotted(hyd).c_str()), 0);
  EXPECT_EQ(testutil::readFile(hyd), saved);
  EXPECT_EQ(TKsaveinpfile(hyd.c_str()), 301);
  EXPECT_EQ(TKsaveinpfile(input.c_str()), 0);
  TKclose();
  EXPECT_EQ(testutil::readFile(input).rfind("[TITLE]", 0), 0u);
  EXPECT_EQ(testutil::readFile(hyd), saved);
}

}  // namespace
