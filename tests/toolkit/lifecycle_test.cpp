// Opening and closing a project, the state gates of the run-control calls,
// the whole-run calls and the report-control calls.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

#include <sys/stat.h>
#include <unistd.h>

using testutil::gbk;
using testutil::utf8;

namespace {

queltah::Project& project() { return queltah::theProject(); }

// A reservoir feeding one junction through one pipe, over two hours.
const char* const kNetwork =
    "[TITLE]\n"
    "Frame network\n"
    "[JUNCTIONS]\n"
    "J1  100  50\n"
    "[RESERVOIRS]\n"
    "R1  250\n"
    "[PIPES]\n"
    "P1  R1  J1  1000  12  100\n"
    "[TIMES]\n"
    "DURATION 2:00\n"
    "HYDRAULIC TIMESTEP 1:00\n"
    "[END]\n";

// The extra text goes in directly before [END], so it must be whole lines that each end in a
// newline. The template has to keep its [END] line: without it find gives npos and insert throws.
std::string writeNetwork(const std::string& name, const std::string& extra = "") {
  std::string text = kNetwork;
  text.insert(text.find("[END]"), extra);
  return testutil::writeTemp(name, text);
}

// Other names of an existing file: a "/./" spelling, a symbolic link and a
// hard link.
std::vector<std::string> otherNamesOf(const std::string& path, const std::string& tag) {
  // The path must contain a slash, as the dotted spelling is built around the last one:
  // "/tmp/a.inp" becomes "/tmp/./a.inp".
  const size_t slash = path.rfind('/');
  const std::string dotted = path.substr(0, slash) + "/./" + path.substr(slash + 1);
  const std::string symbolic = testutil::tempPath(tag + ".symlink");
  const std::string hard = testutil::tempPath(tag + ".hardlink");
  // The link target is made absolute because a relative one would be looked up from the folder of
  // the link, not from the current directory. Both create calls throw if the name is already
  // taken, so each caller needs its own tag. The hard link also needs path and the temp folder to
  // be on one filesystem.
  std::filesystem::create_symlink(std::filesystem::absolute(path), symbolic);
  std::filesystem::create_hard_link(path, hard);
  return {dotted, symbolic, hard};
}

// Sends standard output to a file while it lives, and gives the stream its
// own file back after.
class StdoutToFile {
 public:
  // Text still in the buffer belongs to the old file, so it is flushed before the switch. The
  // descriptor is duplicated first because freopen closes the one it replaces, and the copy is
  // then the way back to the original file.
  explicit StdoutToFile(const std::string& path) {
    std::fflush(stdout);
    saved_ = dup(fileno(stdout));
    redirected_ = std::freopen(path.c_str(), "w", stdout) != nullptr;
  }
  // The flush must come before dup2, or the last captured text would end up in the restored file.
  // dup2 swaps the file beneath the same stdout stream, so pointers to stdout held elsewhere stay
  // valid. clearerr drops an error or end-of-file mark left from the captured period.
  ~StdoutToFile() {
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    std::clearerr(stdout);
  }
  bool redirected() const { return redirected_; }

 private:
  int saved_ = -1;
  bool redirected_ = false;
};

// Device and inode of the file behind standard output.
std::pair<dev_t, ino_t> stdoutIdentity() {
  // Two descriptors with the same device and inode refer to the same file, whatever their numbers
  // are. That lets a test compare standard output before and after a redirection.
  struct stat st {};
  fstat(fileno(stdout), &st);
  return {st.st_dev, st.st_ino};
}

// The heading that every report opens with, up to the date.
std::string pageLabel() { return gbk("  第1页") + std::string(37, ' '); }

// The lines stand in the order the report must show them. The heading test converts each to GBK
// and puts a newline and two spaces in front, so the entries here carry neither.
const char* const kBanner[] = {
    "******************************************************************",
    "*                          Q U E L T A H                         *",
    "*                           水力和水质                           *",
    "*                            管网分析                            *",
    "*                           2.00.12版                            *",
    "******************************************************************",
};

// ---------------------------------------------------------------- gates

TEST(Gates, RunControlBeforeOpen) {
  // Needs a process with no project open. The expected code depends on the state a call asks for
  // first: TKopenH is refused with 102, but TKinitH with 103 and TKinitQ with 105, although the
  // network is missing for them too.
  struct Case {
    const char* call;
    std::function<int(int*)> run;  // the out-value, where the call has one
    int expected;
  };
  const Case cases[] = {
      {"TKsolveH", [](int*) { return TKsolveH(); }, 102},
      {"TKopenH", [](int*) { return TKopenH(); }, 102},
      {"TKinitH", [](int*) { return TKinitH(11); }, 103},
      {"TKrunH", [](int* v) { return TKrunH(v); }, 103},
      {"TKnextH", [](int* v) { return TKnextH(v); }, 103},
      {"TKcloseH", [](int*) { return TKcloseH(); }, 102},
      {"TKsaveH", [](int*) { return TKsaveH(); }, 104},
      {"TKsavehydfile", [](int*) { return TKsavehydfile("copy.hyd"); }, 104},
      {"TKusehydfile", [](int*) { return TKusehydfile("any.hyd"); }, 102},
      {"TKsolveQ", [](int*) { return TKsolveQ(); }, 102},
      {"TKopenQ", [](int*) { return TKopenQ(); }, 102},
      {"TKinitQ", [](int*) { return TKinitQ(1); }, 105},
      {"TKrunQ", [](int* v) { return TKrunQ(v); }, 105},
      {"TKnextQ", [](int* v) { return TKnextQ(v); }, 105},
      {"TKstepQ", [](int* v) { return TKstepQ(v); }, 105},
      {"TKcloseQ", [](int*) { return TKcloseQ(); }, 102},
      {"TKwriteline", [](int*) { return TKwriteline("text"); }, 102},
      {"TKreport", [](int*) { return TKreport(); }, 106},
      {"TKresetreport", [](int*) { return TKresetreport(); }, 102},
      {"TKsetreport", [](int*) { return TKsetreport("PAGESIZE 10"); }, 102},
      {"TKsaveinpfile", [](int*) { return TKsaveinpfile("out.inp"); }, 102},
  };
  for (const Case& c : cases) {
    // The start value marks an untouched out-value. Calls without one leave 12345 in place and
    // skip the inner check, while a call that writes must have written 0. The next test demands
    // the write from the five calls that take a pointer.
    int out = 12345;
    EXPECT_EQ(c.run(&out), c.expected) << c.call;
    if (out != 12345) {
      EXPECT_EQ(out, 0) << c.call << " leaves its out-value at 0";
    }
  }
  // A refused call must not leave a file behind. Both names are relative, so they are looked for
  // in the current directory.
  EXPECT_FALSE(testutil::fileExists("copy.hyd"));
  EXPECT_FALSE(testutil::fileExists("out.inp"));
}

TEST(Gates, OutValuesAreZeroedAndNullIsHarmless) {
  // All five calls share one signature, which is what lets them stand in one list. Starting from
  // 77 shows that the zero was written by the call, and the null pass must still return an error
  // code, that is one above 100.
  for (auto call : {TKrunH, TKnextH, TKrunQ, TKnextQ, TKstepQ}) {
    int out = 77;
    call(&out);
    EXPECT_EQ(out, 0);
    EXPECT_GT(call(nullptr), 100);
  }
}

TEST(Gates, StatusReportLevelNeedsNoProject) {
  struct Case { int level; int expected; };
  for (Case c : {Case{-1, 202}, Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 202}}) {
    // The level is put back to 1 before each case, so a refused level can be seen to leave the old
    // value alone. For level 3 the call returns 202 and the field must still read 1, and for level
    // 2 it returns 0 and the field reads 2.
    project().statusReportLevel = 1;
    EXPECT_EQ(TKsetstatusreport(c.level), c.expected) << c.level;
    EXPECT_EQ(project().statusReportLevel, c.expected == 0 ? c.level : 1) << c.level;
  }
}

TEST(Close, IsHarmlessWhenNothingIsOpenAndTwice) {
  // The first close brings the process to the closed state whatever ran before, and the second one
  // then surely finds nothing open. Other tests rely on this, as they close after refused opens
  // and the fixture closes again in TearDown.
  EXPECT_EQ(TKclose(), 0);
  EXPECT_EQ(TKclose(), 0);
  EXPECT_EQ(project().networkOpen, 0);
}

// ---------------------------------------------------------------- bad opens

TEST(OpenFiles, BadNamesAreRefused) {
  const std::string input = writeNetwork("bad_names.inp");
  const std::string other = testutil::tempPath("other.rpt");
  std::string upper = input;
  // The cast to unsigned char matters because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::string input, report, output;
    int expected;
  };
  // An empty name leaves that file out of the comparison, so each of the first three rows tests
  // exactly one pair. The last two rows have distinct names and fail on the file itself: an input
  // that is absent and a report in a folder that does not exist.
  const Case cases[] = {
      {input, upper, "", 301},                     // same file, other letter case
      {input, "", upper, 301},                     // input and output
      {input, other, other, 301},                  // report and output
      {testutil::tempPath("missing.inp"), "", "", 302},
      {input, testutil::tempPath("no_such_dir/x.rpt"), "", 303},
  };
  for (const Case& c : cases) {
    // Each round must end in the closed state, since the next open starts from there. The stream
    // pointers are checked after TKclose, so they must be null once the refused open and the close
    // are both done.
    EXPECT_EQ(TKopen(c.input.c_str(), c.report.c_str(), c.output.c_str()), c.expected) << c.expected;
    EXPECT_EQ(project().networkOpen, 0);
    EXPECT_EQ(TKclose(), 0);
    EXPECT_EQ(project().inputFile, nullptr);
    EXPECT_EQ(project().reportFile, nullptr);
  }
  EXPECT_FALSE(testutil::fileExists(other)) << "a refused open creates no report";
}

// One existing file under two names, for each pair of input, report and
// output: refused before anything is opened for writing, so it is unchanged.
TEST(OpenFiles, SameFileUnderOtherNamesIsRefused) {
  const std::string input = writeNetwork("alias.inp");
  const std::string report = testutil::writeTemp("alias.rpt", "earlier report");
  const std::string inputText = testutil::readFile(input);
  const std::vector<std::string> inputNames = otherNamesOf(input, "alias_inp");
  const std::vector<std::string> reportNames = otherNamesOf(report, "alias_rpt");
  // k picks the same kind of alias from both lists: 0 is the dotted spelling, 1 the symbolic link
  // and 2 the hard link. With four pairs for each kind, twelve opens have to be refused.
  for (size_t k = 0; k < inputNames.size(); ++k) {
    struct Case {
      const char* pair;
      std::string input, report, output;
    };
    const Case cases[] = {
        {"input and report", input, inputNames[k], ""},
        {"input and output", input, "", inputNames[k]},
        {"report and output", input, report, reportNames[k]},
        {"report and input", inputNames[k], input, ""},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(TKopen(c.input.c_str(), c.report.c_str(), c.output.c_str()), 301)
          << c.pair << " through " << inputNames[k];
      EXPECT_EQ(TKclose(), 0);
      // Comparing the contents after every refusal shows that neither file was cut to nothing or
      // written to, which the return code alone would not tell.
      EXPECT_EQ(testutil::readFile(input), inputText) << c.pair;
      EXPECT_EQ(testutil::readFile(report), "earlier report") << c.pair;
    }
  }
  // Distinct existing files are no pair.
  EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  // The accepted open starts a new heading in the report, so it has to come after the last check
  // for the earlier text.
  EXPECT_EQ(TKclose(), 0);
}

// A file not made yet under two spellings, one of them relative, is one
// file too: TKopen refuses the pair before creating either, and the input
// writer does not write where the named output file will be.
TEST(OpenFiles, FileNotMadeYetUnderTwoSpellingsIsOneFile) {
  namespace fs = std::filesystem;
  // The current directory changes below, so the input path and dir must be ones that still lead to
  // the same place from another folder.
  const std::string input = writeNetwork("unmade.inp");
  const std::string dir = testutil::tempPath("unmade");
  // Leftovers of an earlier run are removed, because the test is about names whose file does not
  // exist. With no file there is no inode to compare, and the names themselves must be matched.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  // The pairs cover a dotted spelling on either side, relative against full, and a detour through
  // a folder. The folder "no" is never made, so the system could not resolve that last name and
  // the match has to come from the text of the path.
  const std::pair<std::string, std::string> pairs[] = {
      {"new.rpt", "./new.rpt"}, {"./new.rpt", "new.rpt"}, {"new.rpt", dir + "/new.rpt"}, {"new.rpt", "no/../new.rpt"}};
  for (const auto& [report, output] : pairs) {
    EXPECT_EQ(TKopen(input.c_str(), report.c_str(), output.c_str()), 301) << report << " " << output;
    EXPECT_EQ(TKclose(), 0);
    EXPECT_FALSE(fs::exists("new.rpt")) << report << " " << output;
  }
  // The project is opened with o.out as its output, and the later check shows that the open does
  // not create that file yet. The input writer must therefore refuse by name, with 301, and not by
  // finding a file.
  ASSERT_EQ(TKopen(input.c_str(), "r.rpt", "o.out"), 0);
  for (const char* name : {"./o.out", "no/../o.out"}) EXPECT_EQ(TKsaveinpfile(name), 301) << name;
  EXPECT_FALSE(fs::exists("o.out"));
  EXPECT_EQ(TKclose(), 0);
  // The current directory belongs to the whole process, so it is put back for tests that use
  // relative names, such as the gate test looking for copy.hyd.
  fs::current_path(before);
}

// A name longer than 259 characters is refused, never cut to another name.
TEST(OpenFiles, OverLongNamesAreRefusedNotCut) {
  const std::string longName = testutil::tempPath(std::string(400, 'n'));
  const std::string longReport(600, 'r');
  const std::string longOutput(300, 'o');
  // All three names are too long, and the code is the one for the input, 302. The checks below
  // compare the stored names with the first 259 characters, which is what a silent cut would have
  // kept.
  EXPECT_EQ(TKopen(longName.c_str(), longReport.c_str(), longOutput.c_str()), 302);
  EXPECT_NE(std::string(project().inputFileName), longName.substr(0, 259));
  EXPECT_NE(std::string(project().reportFileName), longReport.substr(0, 259));
  EXPECT_EQ(TKclose(), 0);
}

TEST(OpenFiles, NullNamesCountAsEmpty) {
  // The result is the same 302 as for an input that cannot be found, so a null pointer must be
  // handled before any string work on it.
  EXPECT_EQ(TKopen(nullptr, nullptr, nullptr), 302);
  EXPECT_EQ(TKclose(), 0);
}

TEST(OpenFiles, ReportHeadingIsWrittenFirstByteForByte) {
  const std::string input = writeNetwork("heading.inp");
  const std::string report = testutil::tempPath("heading.rpt");
  // The return code is left unchecked because only the first bytes of the report matter here. The
  // close is needed before reading, as it brings buffered text into the file.
  TKopen(input.c_str(), report.c_str(), "");
  TKclose();
  const std::string text = testutil::readFile(report);
  // rfind with position 0 tries a match only at the very start, so it works as a starts-with test.
  // The same idiom is used throughout these tests.
  ASSERT_EQ(text.rfind(pageLabel(), 0), 0u) << utf8(text);
  std::string banner;
  for (const char* line : kBanner) banner += "\n  " + gbk(line);
  banner += "\n  ";
  const size_t dateEnd = text.find('\n');
  // In GBK the label takes 7 bytes and 37 spaces follow, 44 in all. With 24 bytes of date the
  // first newline must stand at offset 68. The banner begins with its own newline, so a blank line
  // separates it from the date.
  EXPECT_EQ(dateEnd, pageLabel().size() + 24);
  EXPECT_EQ(text.substr(dateEnd + 1, banner.size()), banner);
}

TEST(OpenFiles, EmptyReportNameWritesToStandardOutput) {
  const std::string input = writeNetwork("stdout.inp");
  const std::string captured = testutil::tempPath("stdout.txt");
  const auto ownStdout = stdoutIdentity();
  {
    // The inner block limits the redirection. The text is read only after the block has ended,
    // when the destructor has flushed it and given standard output back.
    StdoutToFile capture(captured);
    ASSERT_TRUE(capture.redirected());
    TKopen(input.c_str(), "", "");
    EXPECT_EQ(project().reportFile, stdout);
    // With an empty report name the report stream is stdout itself, so the close must let go of it
    // without closing it. The print and flush that follow would fail on a closed stream.
    EXPECT_EQ(TKclose(), 0);
    // stdout is still the process's stream after the close.
    EXPECT_GE(std::fprintf(stdout, "\nafter close"), 0);
    EXPECT_EQ(std::fflush(stdout), 0);
  }
  // Later output of the test program (its failures too) is seen again.
  EXPECT_EQ(stdoutIdentity(), ownStdout);
  const std::string text = testutil::readFile(captured);
  EXPECT_EQ(text.rfind(pageLabel(), 0), 0u);
  EXPECT_NE(text.find("\nafter close"), std::string::npos);
}

TEST(OpenFiles, OpeningAgainReleasesTheEarlierProject) {
  const std::string input = writeNetwork("twice.inp");
  const std::string first = testutil::tempPath("twice1.rpt");
  const std::string second = testutil::tempPath("twice2.rpt");
  // There is deliberately no TKclose between the two opens: the second one has to release the
  // first project by itself.
  TKopen(input.c_str(), first.c_str(), "");
  TKopen(input.c_str(), second.c_str(), "");
  // The first report was closed (and so flushed) by the second open.
  EXPECT_EQ(testutil::readFile(first).rfind(pageLabel(), 0), 0u);
  EXPECT_EQ(TKclose(), 0);
  EXPECT_EQ(testutil::readFile(second).rfind(pageLabel(), 0), 0u);
}

// The progress callback is a plain function without a context argument, so what it records has to
// live at file level. Each test that uses the list clears it first.
std::vector<std::string> progressTexts;
// The text is copied into a string during the call, so nothing here depends on how long the caller
// keeps its buffer.
void recordProgress(char* text) { progressTexts.push_back(text); }

TEST(OneShot, FailedOpenEndsClosedWithTheCode) {
  progressTexts.clear();
  EXPECT_EQ(TKquelta(testutil::tempPath("absent.inp").c_str(), "", "", recordProgress), 302);
  EXPECT_EQ(project().networkOpen, 0);
  EXPECT_EQ(project().inputFile, nullptr);
  EXPECT_TRUE(progressTexts.empty());
}

// ---------------------------------------------------------------- with a network
// These need the input reader and the hydraulic engine.

class Opened : public ::testing::Test {
 protected:
  // Derived fixtures must fill extra_ before calling this, as the file is written here. A failed
  // ASSERT in SetUp makes the framework skip the test body, so the bodies can count on an open
  // project.
  void SetUp() override {
    input_ = writeNetwork("net.inp", extra_);
    report_ = testutil::tempPath("net.rpt");
    ASSERT_EQ(TKopen(input_.c_str(), report_.c_str(), ""), 0);
  }
  // Several tests have closed the project already. That is fine, because closing twice returns 0
  // and changes nothing.
  void TearDown() override { TKclose(); }
  // The project is closed first so that the report is complete on disk, with its buffered text and
  // its closing line.
  std::string closeAndRead() {
    TKclose();
    return testutil::readFile(report_);
  }
  std::string input_, report_, extra_;
};

TEST_F(Opened, ReportHasSummaryStartAndEndLines) {
  EXPECT_EQ(project().networkOpen, 1);
  EXPECT_EQ(TKwriteline("host line"), 0);
  TKclose();
  const std::vector<std::string> lines = testutil::readLines(report_);
  // Only the start of a line is compared, because what follows may vary from run to run, such as
  // the time after the start label.
  const auto has = [&](const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("Frame network"));
  EXPECT_TRUE(has(gbk("    节点数............................. 1")));
  EXPECT_TRUE(has(gbk("    水库数............................. 1")));
  EXPECT_TRUE(has(gbk("分析开始于 ")));
  EXPECT_TRUE(has("host line"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1].rfind(gbk("分析终止于 "), 0), 0u) << utf8(lines.back());
}

TEST_F(Opened, SetReportRefusesOverlongLinesWithoutParsing) {
  std::string line = "PAGESIZE 7";
  // Padding with blanks changes the length but not the meaning. At 256 characters the line is
  // refused and pageSize stays 0, which shows that it was not parsed, while at 255 the same
  // command sets it to 7.
  line.resize(256, ' ');
  EXPECT_EQ(TKsetreport(line.c_str()), 250);
  EXPECT_EQ(project().pageSize, 0);
  line.resize(255);
  EXPECT_EQ(TKsetreport(line.c_str()), 0);
  EXPECT_EQ(project().pageSize, 7);
  EXPECT_EQ(TKsetreport("PAGESIZE 256"), 250);
  EXPECT_EQ(TKsetreport("NODES NOSUCHNODE"), 250);
}

TEST_F(Opened, ResetReportRestoresDefaultsAndClearsFlags) {
  ASSERT_EQ(TKsetreport("NODES J1"), 0);
  ASSERT_EQ(TKsetreport("LINKS P1"), 0);
  ASSERT_EQ(TKsetreport("SUMMARY NO"), 0);
  // Nodes and links are counted from 1, so index 1 is J1 here and P1 in the link table.
  EXPECT_EQ(project().nodes[1].reportFlag, 1);
  EXPECT_EQ(TKresetreport(), 0);
  EXPECT_EQ(project().nodes[1].reportFlag, 0);
  EXPECT_EQ(project().links[1].reportFlag, 0);
  EXPECT_EQ(project().nodeReportMode, 0);
  EXPECT_EQ(project().linkReportMode, 0);
  EXPECT_EQ(project().summaryFlag, 1);
}

TEST_F(Opened, StepwiseHydraulicsGates) {
  int t = -1;
  EXPECT_EQ(TKrunH(&t), 103);
  EXPECT_EQ(TKinitH(0), 103);
  ASSERT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKusehydfile("any.hyd"), 108);
  // Argument 0 runs the hydraulics without saving them. This is why the flag stays 0 after
  // TKcloseH and why both TKopenQ and TKsaveH answer 104 at the end.
  ASSERT_EQ(TKinitH(0), 0);  // not saved
  int step = 0;
  // Codes up to 100 are warnings and let the run go on. With a duration of two hours and steps of
  // one, t takes the values 0, 3600 and 7200, and TKnextH then gives a step of 0, so t keeps the
  // end time.
  do {
    ASSERT_LE(TKrunH(&t), 100);
    ASSERT_LE(TKnextH(&step), 100);
  } while (step > 0);
  EXPECT_EQ(t, 7200);
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(project().hydraulicsSaved, 0);
  EXPECT_EQ(TKopenQ(), 104);
  EXPECT_EQ(TKsaveH(), 104);
}

TEST_F(Opened, SolvedHydraulicsCanBeCopiedAndReused) {
  EXPECT_EQ(TKsolveH(), 0);
  EXPECT_EQ(project().hydraulicsSaved, 1);
  // The name is copied because TKusehydfile changes the project's own field, and the old name is
  // needed later to see that the scratch file is gone.
  const std::string scratch = project().hydFileName;
  ASSERT_TRUE(testutil::fileExists(scratch)) << scratch;

  const std::string copy = testutil::tempPath("copy.hyd");
  EXPECT_EQ(TKsavehydfile(copy.c_str()), 0);
  EXPECT_EQ(testutil::readFile(copy), testutil::readFile(scratch));
  EXPECT_EQ(TKsavehydfile(testutil::tempPath("no_dir/copy.hyd").c_str()), 305);

  EXPECT_EQ(TKusehydfile(copy.c_str()), 0);
  EXPECT_FALSE(testutil::fileExists(scratch)) << "the replaced scratch file is deleted";
  EXPECT_EQ(TKopenH(), 107);
  EXPECT_EQ(project().hydraulicsSaved, 0);
  // The refused TKopenH also cleared the saved flag, so the file has to be named again before its
  // results count as available.
  EXPECT_EQ(TKusehydfile(copy.c_str()), 0);
  EXPECT_EQ(project().hydraulicsSaved, 1);
  TKclose();
  EXPECT_TRUE(testutil::fileExists(copy)) << "a used file is the host's: never deleted";
}

// A copy onto the hydraulics file itself, under any other name, leaves the
// file as it is: the scratch file of a run, and a used file.
TEST_F(Opened, SavingHydraulicsOntoThemselvesLeavesTheFileWhole) {
  ASSERT_EQ(TKsolveH(), 0);
  const std::string scratch = project().hydFileName;
  const std::string kept = testutil::tempPath("self_kept.hyd");
  ASSERT_EQ(TKsavehydfile(kept.c_str()), 0);
  // The reference bytes come from a separate copy, so damage to the scratch file cannot change
  // what it is compared with.
  const std::string solved = testutil::readFile(kept);
  ASSERT_EQ(testutil::readFile(scratch), solved);
  // Opening the target for writing would empty it before a byte had been copied if it is the
  // source itself. The call must see through the alias and return 0 with the contents unchanged.
  for (const std::string& name : otherNamesOf(scratch, "self_scratch")) {
    EXPECT_EQ(TKsavehydfile(name.c_str()), 0) << name;
    EXPECT_EQ(testutil::readFile(scratch), solved) << name;
  }
  ASSERT_EQ(TKusehydfile(kept.c_str()), 0);
  for (const std::string& name : otherNamesOf(kept, "self_kept")) {
    EXPECT_EQ(TKsavehydfile(name.c_str()), 0) << name;
    EXPECT_EQ(testutil::readFile(kept), solved) << name;
  }
  // The file still serves a quality run.
  EXPECT_EQ(TKsolveQ(), 0);
}

TEST_F(Opened, RejectedHydraulicsFileLeavesNoneInUse) {
  const std::string garbage = testutil::writeTemp("garbage.hyd", std::string(64, '\x07'));
  struct Case { std::string name; int expected; };
  const std::string overlong = testutil::tempPath(std::string(400, 'h'));
  // The three rows are a file that exists but does not match the network, one that is absent, and
  // a name too long to be stored. The last is reported like an absent file, with 305.
  for (const Case& c : {Case{garbage, 306}, Case{testutil::tempPath("absent.hyd"), 305},
                        Case{overlong, 305}}) {
    EXPECT_EQ(TKusehydfile(c.name.c_str()), c.expected);
    // After a refusal the project must look as if no hydraulics file had ever been named: scratch
    // mode, empty name, no stream and no saved results. TKopenQ then fails with 104 and cannot run
    // on a half-accepted file.
    EXPECT_EQ(project().hydFileMode, queltah::HYD_SCRATCH);
    EXPECT_STREQ(project().hydFileName, "");
    EXPECT_EQ(project().hydraulicsSaved, 0);
    EXPECT_EQ(project().hydFile, nullptr);
    EXPECT_EQ(TKopenQ(), 104);
  }
  TKclose();
  EXPECT_EQ(testutil::readFile(garbage), std::string(64, '\x07'));
}

TEST_F(Opened, ScratchHydraulicsFileIsDeletedAtClose) {
  ASSERT_EQ(TKsolveH(), 0);
  const std::string scratch = project().hydFileName;
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so the expected folder falls back to /tmp in both cases.
  const std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  ASSERT_EQ(scratch.rfind(folder + "/qt-", 0), 0u) << scratch;
  ASSERT_TRUE(testutil::fileExists(scratch));
  TKclose();
  EXPECT_FALSE(testutil::fileExists(scratch));
}

TEST_F(Opened, QualityRunReportAndInputWriterFollowTheHydraulics) {
  // The order matters: TKopenQ and TKsaveH need saved hydraulics and would return 104 without
  // them, and TKreport comes after TKsaveH has set resultsSaved.
  ASSERT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKopenQ(), 0);
  EXPECT_EQ(project().qualityOpen, 1);
  EXPECT_EQ(TKcloseQ(), 0);
  EXPECT_EQ(project().qualityOpen, 0);
  EXPECT_EQ(TKsaveH(), 0);
  EXPECT_EQ(project().resultsSaved, 1);
  EXPECT_EQ(TKreport(), 0);
  EXPECT_EQ(TKsaveinpfile(testutil::tempPath("saved.inp").c_str()), 0);
  const std::string text = closeAndRead();
  EXPECT_EQ(text.find(gbk("错误")), std::string::npos) << utf8(text);
}

class OpenedWithPages : public Opened {
 protected:
  void SetUp() override {
    // This must be set before the base SetUp runs, because that is where the input file is written
    // and opened.
    extra_ = "[REPORT]\nPAGESIZE 12\n";
    Opened::SetUp();
  }
};

TEST_F(OpenedWithPages, PageHeaderFollowsLine12) {
  const std::string text = closeAndRead();
  // 9 heading lines, then the summary: its third line (" " after the
  // title) is line 11 and the first data line 12; page 2 starts after it.
  const std::string header = "\n\f\n  " + gbk("第 2 页   ");
  const size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << utf8(text);
  // The search starts just before the header so that it cannot find the newline and two spaces
  // inside the header itself. It lands on the last line of page 1, and skipping 3 characters drops
  // the newline and the margin.
  const size_t lineStart = text.rfind("\n  ", at - 1);
  EXPECT_EQ(text.substr(lineStart + 3, at - lineStart - 3),
            gbk("    输入数据文件 ...................... ") + input_);
  EXPECT_NE(text.find("Frame network", at), std::string::npos) << "title in the page header";
}

class OpenedLowPressure : public Opened {
 protected:
  void SetUp() override {
    // The junction lies above the reservoir's head: negative pressure.
    extra_ = "";
    // The base SetUp is not called, as it would open the standard network. Filling input_ and
    // report_ here keeps closeAndRead usable. The junction stands at 300 and the reservoir gives
    // 250, so pressure is short by at least 50 before any pipe loss.
    input_ = testutil::writeTemp("low.inp",
                                 "[JUNCTIONS]\nJ1 300 50\n[RESERVOIRS]\nR1 250\n"
                                 "[PIPES]\nP1 R1 J1 1000 12 100\n[END]\n");
    report_ = testutil::tempPath("low.rpt");
    ASSERT_EQ(TKopen(input_.c_str(), report_.c_str(), ""), 0);
  }
};

TEST_F(OpenedLowPressure, SolveReturnsTheWarningOfTheRun) {
  // A warning is passed on as the return value, not flattened to 0. Callers should therefore
  // compare with 100, not with 0, to tell whether the run failed.
  EXPECT_EQ(TKsolveH(), 6);
  EXPECT_EQ(project().warningCode, 6);
}

TEST(HydraulicsFileOption, UsedFileIsOpenedAtOpenAndChecked) {
  // A run saved under a name, then given to a new open as the file to use.
  const std::string saved = testutil::tempPath("saved_run.hyd");
  const std::string first = writeNetwork("save_run.inp", "[OPTIONS]\nHYDRAULICS SAVE " + saved + "\n");
  ASSERT_EQ(TKopen(first.c_str(), testutil::tempPath("save_run.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  TKclose();
  ASSERT_TRUE(testutil::fileExists(saved)) << "a saved file outlives the project";

  const std::string use = writeNetwork("use_run.inp", "[OPTIONS]\nHYDRAULICS USE " + saved + "\n");
  ASSERT_EQ(TKopen(use.c_str(), testutil::tempPath("use_run.rpt").c_str(), ""), 0);
  // The flag is set right after the open, without a TKsolveH. Both input files hold the same
  // network, which the saved results have to match.
  EXPECT_EQ(project().hydraulicsSaved, 1);
  EXPECT_NE(project().hydFile, nullptr);
  EXPECT_EQ(TKopenH(), 107);
  TKclose();
  EXPECT_TRUE(testutil::fileExists(saved));

  const std::string garbage = testutil::writeTemp("garbage_run.hyd", std::string(40, '\x01'));
  const std::string bad = writeNetwork("bad_run.inp", "[OPTIONS]\nHYDRAULICS USE " + garbage + "\n");
  const std::string report = testutil::tempPath("bad_run.rpt");
  EXPECT_EQ(TKopen(bad.c_str(), report.c_str(), ""), 306);
  EXPECT_EQ(project().networkOpen, 0);
  // The open failed after the report had been started, so the message is in the report and the
  // close must come before reading it.
  TKclose();
  EXPECT_NE(testutil::readFile(report).find(gbk("文件错误 306: 水力文件与管网数据不匹配。")),
            std::string::npos);
}

TEST(OneShot, RunsTheWholeAnalysisAndCloses) {
  const std::string input = writeNetwork("oneshot.inp");
  const std::string report = testutil::tempPath("oneshot.rpt");
  progressTexts.clear();
  EXPECT_EQ(TKquelta(input.c_str(), report.c_str(), "", recordProgress), 0);
  EXPECT_EQ(project().networkOpen, 0);
  // The texts must arrive in exactly this order. Two hours in steps of one give three hydraulic
  // times, 0:00:00, 1:00:00 and 2:00:00, between the reading and the saving message.
  const std::vector<std::string> expected = {
      gbk("返回管网数据..."),        gbk("水力计算时间为 0:00:00"),
      gbk("水力计算时间为 1:00:00"), gbk("水力计算时间为 2:00:00"),
      gbk("将结果保存到文件..."),
  };
  EXPECT_EQ(progressTexts, expected);
  const std::string text = testutil::readFile(report);
  EXPECT_NE(text.find(gbk("分析终止于 ")), std::string::npos);
}

}  // namespace
