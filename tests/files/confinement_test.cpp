// Confinement: with it on, every file an input names (HYDRAULICS SAVE and
// USE, [REPORT] FILE) must lie inside the confining folder, by default the
// report's; outside, the input is refused before such a file is opened,
// and a hydraulics file to use outside gets 305 whether or not it exists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 10 50\n[RESERVOIRS]\nR 100\n[PIPES]\nP1 R J1 1000 12 100\n"
    "[TIMES]\nDURATION 1:00\n";

struct Named {
  const char* name;
  const char* lines;  // what the input adds; BOX stands for the box folder, OUT for one outside
  int code;           // of TKopen with confinement on
  const char* made;   // a file the run may not make (under OUT), or ""
};

void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

std::string filled(std::string text, const std::string& box, const std::string& out) {
  for (size_t at; (at = text.find("BOX")) != std::string::npos;) text.replace(at, 3, box);
  for (size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out);
  return text;
}

void writeFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

class Confinement : public testing::TestWithParam<Named> {};

TEST_P(Confinement, RefusesFilesOutsideTheReportsFolder) {
  const Named& c = GetParam();
  const std::string root = testutil::tempPath(std::string("confine_") + c.name);
  const std::string box = root + "/box", out = root + "/outside";
  fs::remove_all(root);
  fs::create_directories(box);
  fs::create_directories(out);
  fs::create_directory_symlink(out, box + "/door");
  writeFile(out + "/there.hyd", "not a hydraulics file");
  writeFile(box + "/net.inp", std::string(kNetwork) + filled(c.lines, box, out));
  // The input is opened from the box folder, names relative to it.
  const std::string here = fs::current_path().string();
  ASSERT_EQ(chdir(box.c_str()), 0);
  ASSERT_EQ(QTsetconfinement(1, nullptr), 0);
  int code = TKopen("net.inp", (box + "/net.rpt").c_str(), "");
  if (code == 0) code = TKsolveH();
  if (code <= 100) code = TKsolveQ();
  if (code <= 100) code = TKreport();
  TKclose();
  EXPECT_EQ(code, c.code);
  if (c.made[0] != '\0') {
    EXPECT_FALSE(fs::exists(out + "/" + c.made));
    // Without confinement the same input is the host's business.
    ASSERT_EQ(QTsetconfinement(0, nullptr), 0);
    EXPECT_EQ(TKopen("net.inp", (box + "/net.rpt").c_str(), ""), 0);
    TKclose();
  }
  ASSERT_EQ(QTsetconfinement(0, nullptr), 0);
  ASSERT_EQ(chdir(here.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Confinement,
    testing::Values(
        Named{"SaveInside", "[OPTIONS]\nHYDRAULICS SAVE inside.hyd\n", 0, ""},
        Named{"SaveInsideByAbsolutePath", "[OPTIONS]\nHYDRAULICS SAVE BOX/inside.hyd\n", 0, ""},
        Named{"SecondReportInside", "[REPORT]\nFILE tables.rpt\n", 0, ""},
        Named{"SaveByAbsolutePath", "[OPTIONS]\nHYDRAULICS SAVE OUT/saved.hyd\n", 305, "saved.hyd"},
        Named{"SaveUpAndOut", "[OPTIONS]\nHYDRAULICS SAVE ../outside/saved.hyd\n", 305, "saved.hyd"},
        Named{"SaveThroughALinkInside", "[OPTIONS]\nHYDRAULICS SAVE door/saved.hyd\n", 305, "saved.hyd"},
        Named{"SecondReportOutside", "[REPORT]\nFILE ../outside/tables.rpt\n", 301, "tables.rpt"},
        // 305 for a file that exists outside and for one that does not.
        Named{"UseAFileOutside", "[OPTIONS]\nHYDRAULICS USE OUT/there.hyd\n", 305, ""},
        Named{"UseNoFileOutside", "[OPTIONS]\nHYDRAULICS USE OUT/none.hyd\n", 305, ""}),
    [](const testing::TestParamInfo<Named>& c) { return std::string(c.param.name); });

// A folder given to the call confines instead of the report's.
TEST(ConfinementFolder, AGivenFolderConfinesAndIsKeptAcrossOpens) {
  const std::string root = testutil::tempPath("confine_given");
  fs::remove_all(root);
  fs::create_directories(root + "/work");
  const std::string input = testutil::writeTemp("confine_given.inp",
                                                std::string(kNetwork) + "[OPTIONS]\nHYDRAULICS SAVE " + root +
                                                    "/work/run.hyd\n");
  ASSERT_EQ(QTsetconfinement(1, (root + "/work").c_str()), 0);
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath("confine_given.rpt").c_str(), ""), 0);
  TKclose();
  ASSERT_EQ(QTsetconfinement(1, root.c_str()), 0);
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath("confine_given.rpt").c_str(), ""), 0);
  TKclose();
  ASSERT_EQ(QTsetconfinement(1, (root + "/elsewhere").c_str()), 0);
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath("confine_given.rpt").c_str(), ""), 305);
  TKclose();
  EXPECT_EQ(QTsetconfinement(2, nullptr), 251);
  EXPECT_EQ(QTsetconfinement(1, std::string(300, 'd').c_str()), 250);
  ASSERT_EQ(QTsetconfinement(0, nullptr), 0);
}

}  // namespace
