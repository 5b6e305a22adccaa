// Counts and times at the ends of the int range: every run ends and behaves
// as its numbers say, and a duration or hydraulic step the int clock could
// not carry to the end of the run is refused. The sanitizer build runs these
// too, so an overflow or a read outside a pattern fails them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "queltah.h"
#include "test_util.h"

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 0 1 D1\n"
    "[RESERVOIRS]\nR1 100\n"
    "[PIPES]\nP1 R1 J1 5000 6 100\n"
    "[PATTERNS]\nD1 0.5 1.0 1.5 2.0\n"
    "[SOURCES]\nR1 CONCEN 1 D1\n"
    "[OPTIONS]\nUNITS CFS\nQUALITY CHEMICAL mg/L\n"
    "[TIMES]\nDURATION 3\n";

int openWith(const std::string& name, const std::string& extra) {
  const std::string input = testutil::writeTemp(name + ".inp", std::string(kNetwork) + extra + "[END]\n");
  return TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), "");
}

// (time, demand, head of J1) at every instant of a stepwise run, capped at
// 100 instants; then a quality run.
std::vector<std::vector<double>> instants() {
  std::vector<std::vector<double>> seen;
  int t = 0, step = 0;
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(1), 0);
  do {
    EXPECT_LE(TKrunH(&t), 100);
    float demand = 0, head = 0;
    TKgetnodevalue(1, TK_DEMAND, &demand);
    TKgetnodevalue(1, TK_HEAD, &head);
    seen.push_back({double(t), demand, head});
    EXPECT_LE(TKnextH(&step), 100);
  } while (step > 0 && seen.size() < 100);
  EXPECT_EQ(step, 0) << "the run ends";
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(TKsolveQ(), 0);
  return seen;
}

TEST(IntRange, HugeCountsAndStartsRunAsTheirNumbersSay) {
  ASSERT_EQ(openWith("reference", ""), 0);
  const std::vector<std::vector<double>> reference = instants();
  TKclose();
  ASSERT_EQ(reference.size(), 4u);

  struct Case {
    const char* what;
    std::string extra;
    std::vector<double> demands;  // of J1 at 0, 1, 2 and 3 h
  } cases[] = {
      // As many trials as an int holds, and extra ones: still solved.
      {"trials", "[OPTIONS]\nTRIALS 2147483647\nUNBALANCED CONTINUE 10\n", {0.5, 1.0, 1.5, 2.0}},
      {"check frequency", "[OPTIONS]\nCHECKFREQ 2147483647\nMAXCHECK 2147483647\n", {0.5, 1.0, 1.5, 2.0}},
      // 596523 h = period 596523 of 1 h, the fourth multiplier, then on.
      {"pattern start", "[TIMES]\nPATTERN START 596523\n", {2.0, 0.5, 1.0, 1.5}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(openWith("huge", c.extra), 0) << c.what;
    const std::vector<std::vector<double>> seen = instants();
    ASSERT_EQ(seen.size(), reference.size()) << c.what;
    for (size_t k = 0; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k][0], reference[k][0]) << c.what;
      EXPECT_FLOAT_EQ(seen[k][1], c.demands[k]) << c.what << " at " << seen[k][0];
      // The same demand gives the same head as in the reference run.
      for (size_t r = 0; r < reference.size(); ++r) {
        if (reference[r][1] == seen[k][1]) {
          EXPECT_NEAR(seen[k][2], reference[r][2], 1e-3) << c.what;
        }
      }
    }
    TKclose();
  }
}

TEST(IntRange, DurationsTheClockCannotCarryAreRefused) {
  // 596523:14:07 is the int maximum in seconds; 298261:37:03 is the longest
  // duration and hydraulic step allowed.
  EXPECT_EQ(openWith("too_long", "[TIMES]\nDURATION 596523:14:07\n"), 200);
  TKclose();
  EXPECT_EQ(openWith("past_int", "[TIMES]\nREPORT TIMESTEP 596523:14:08\n"), 200);
  TKclose();
  EXPECT_EQ(openWith("too_long_step", "[TIMES]\nHYDRAULIC TIMESTEP 298261:37:04\n"), 200);
  TKclose();
  EXPECT_EQ(openWith("beyond_int", "[TIMES]\nPATTERN START 1e10 SEC\n"), 200);
  TKclose();

  ASSERT_EQ(openWith("longest", "[TIMES]\nDURATION 298261:37:03\nHYDRAULIC TIMESTEP 298261:37:03\n"
                                "PATTERN TIMESTEP 298261:37:03\nREPORT TIMESTEP 298261:37:03\n"),
            0);
  int duration = 0;
  EXPECT_EQ(TKsettimeparam(TK_DURATION, INT_MAX), 202);
  EXPECT_EQ(TKsettimeparam(TK_HYDSTEP, INT_MAX), 202);
  EXPECT_EQ(TKgettimeparam(TK_DURATION, &duration), 0);
  EXPECT_EQ(duration, 1073741823) << "a refused value leaves the duration";
  const std::vector<std::vector<double>> seen = instants();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1][0], 1073741823.0) << "the run ends at its duration";
  EXPECT_EQ(TKreport(), 0);
  TKclose();
}

// The other times may be any int a host sets, and the saved file keeps them.
TEST(IntRange, IntMaximumTimesSaveAndReopen) {
  const int codes[] = {TK_PATTERNSTEP, TK_PATTERNSTART, TK_REPORTSTEP};
  ASSERT_EQ(openWith("int_times", ""), 0);
  for (int code : codes) EXPECT_EQ(TKsettimeparam(code, INT_MAX), 0) << code;
  const std::string saved = testutil::tempPath("int_times_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("int_times_saved.rpt").c_str(), ""), 0);
  for (int code : codes) {
    int value = 0;
    EXPECT_EQ(TKgettimeparam(code, &value), 0);
    EXPECT_EQ(value, INT_MAX) << code;
  }
  TKclose();
}

}  // namespace
