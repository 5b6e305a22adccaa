// Constants of the reader and of data adjustment, each seen in the results
// of a small network: the power of a constant-power pump, the shutoff head
// of a one-point pump curve, where a viscosity or diffusivity becomes a
// ratio to water's, a report start at the duration, and the least flow
// step of a fitted pump curve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

// A junction fed by R1 through a pipe; a pump lifts R1 into R2 when the
// case has one. Flows in cfs, heads in feet.
std::string network(const std::string& r2Head, const std::string& extra) {
  return "[JUNCTIONS]\nJ1 0 1\n"
         "[RESERVOIRS]\nR1 100\nR2 " + r2Head + "\n"
         "[PIPES]\nP1 R1 J1 5000 6 100\n"
         "P2 R2 J1 10 1 100 0 CLOSED\n" +  // keeps R2 connected
         extra +
         "[OPTIONS]\nUNITS CFS\nACCURACY 0.00001\n"
         "[TIMES]\nDURATION 2\n[END]\n";
}

int open(const std::string& name, const std::string& text) {
  const std::string input = testutil::writeTemp(name + ".inp", text);
  return TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), "");
}

int index(int (*find)(const char*, int*), const char* id) {
  int i = 0;
  find(id, &i);
  return i;
}

// The flow and status of PU1, the head and quality of J1 after a whole run.
struct Results {
  int openCode = -1;
  float pumpFlow = 0, pumpStatus = 0, head = 0, quality = 0;
  int reportStart = -1, periods = -1;
};

Results run(const std::string& name, const std::string& text) {
  Results r;
  r.openCode = open(name, text);
  if (r.openCode == 0) {
    TKgettimeparam(TK_REPORTSTART, &r.reportStart);
    int t = 0, step = 0;
    EXPECT_EQ(TKopenH(), 0);
    EXPECT_EQ(TKinitH(1), 0);
    EXPECT_LE(TKrunH(&t), 100);  // the first instant's solution
    const int pump = index(TKgetlinkindex, "PU1");
    if (pump > 0) {
      TKgetlinkvalue(pump, TK_FLOW, &r.pumpFlow);
      TKgetlinkvalue(pump, TK_STATUS, &r.pumpStatus);
    }
    TKgetnodevalue(index(TKgetnodeindex, "J1"), TK_HEAD, &r.head);
    do {
      EXPECT_LE(TKnextH(&step), 100);
      if (step > 0) {
        EXPECT_LE(TKrunH(&t), 100);
      }
    } while (step > 0);
    EXPECT_EQ(TKcloseH(), 0);
    EXPECT_EQ(TKsolveQ(), 0);
    TKgetnodevalue(index(TKgetnodeindex, "J1"), TK_QUALITY, &r.quality);
    TKgettimeparam(TK_PERIODS, &r.periods);
  }
  TKclose();
  return r;
}

bool near(double expected, double actual, double relative) {
  return std::fabs(expected - actual) <= relative * std::max(1.0, std::fabs(expected));
}

// A pipe of Darcy-Weisbach loss, whose head loss depends on the viscosity.
std::string viscous(const std::string& viscosity) {
  return network("50", "[OPTIONS]\nHEADLOSS D-W\nVISCOSITY " + viscosity + "\n");
}

// Water from R1 loses its chemical to the pipe wall, at a rate the
// diffusivity limits.
std::string diffusive(const std::string& diffusivity) {
  return network("50",
                 "[QUALITY]\nR1 1\n"
                 "[REACTIONS]\nORDER WALL 1\nGLOBAL WALL -2\n"
                 "[OPTIONS]\nQUALITY CHEMICAL mg/L\nDIFFUSIVITY " + diffusivity + "\n");
}

TEST(Constants, EachMovesTheResultsOfASmallNetwork) {
  struct Case {
    const char* what;
    std::string text;
    std::function<::testing::AssertionResult(const Results&)> holds;
  };
  auto flowIs = [](double expected) {
    return [expected](const Results& r) {
      if (r.openCode == 0 && near(expected, r.pumpFlow, 1.0e-6)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "open " << r.openCode << ", pump flow " << r.pumpFlow
                                           << " for " << expected;
    };
  };
  auto pumpStatusIs = [](float status) {
    return [status](const Results& r) {
      if (r.openCode == 0 && r.pumpStatus == status) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "open " << r.openCode << ", pump status " << r.pumpStatus;
    };
  };
  // The same run as the one of an unambiguous spelling of the same value.
  auto sameAs = [](const std::string& name, const std::string& text, bool quality) {
    const Results other = run(name, text);
    return [other, quality](const Results& r) {
      const double a = quality ? other.quality : other.head, b = quality ? r.quality : r.head;
      if (r.openCode == 0 && other.openCode == 0 && near(a, b, 1.0e-5)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "open " << r.openCode << "/" << other.openCode << ", "
                                           << b << " where the other spelling gives " << a;
    };
  };
  auto opensWith = [](int code) {
    return [code](const Results& r) {
      if (r.openCode == code) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "open " << r.openCode;
    };
  };
  auto reportStartIs = [](int start, int periods) {
    return [start, periods](const Results& r) {
      if (r.openCode == 0 && r.reportStart == start && r.periods == periods)
        return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "report start " << r.reportStart << ", periods " << r.periods;
    };
  };
  // 550 ft lbf/s per hp over 62.4 lbf/ft3: the pump keeps q x h = 8.814 x hp.
  const double kHpToFootCfs = 8.814;
  // A one-point curve of 750 ft at 10 cfs has its shutoff head at 1.33334 x
  // 750 = 1000.005 ft; the pump closes above it (plus the 0.0005 ft head
  // tolerance), and 4/3 x 750 = 1000 would close it already at 1000.003.
  const std::string curve750 = "[CURVES]\nC1 10 750\n";
  // Three points of a fitted curve: shutoff 100 ft, then 80 and 50 ft.
  auto fitted = [](const char* q1, const char* q2) {
    return network("50", std::string("[PUMPS]\nPU1 R1 R2 HEAD C1\n[CURVES]\nC1 0 100\nC1 ") + q1 +
                             " 80\nC1 " + q2 + " 50\n");
  };
  const Case cases[] = {
      {"constant power", network("200", "[PUMPS]\nPU1 R1 R2 POWER 10\n"), flowIs(kHpToFootCfs * 10 / 100)},
      {"constant power, other lift", network("150", "[PUMPS]\nPU1 R1 R2 POWER 5\n"),
       flowIs(kHpToFootCfs * 5 / 50)},
      {"one-point curve below its shutoff", network("1100.003", "[PUMPS]\nPU1 R1 R2 HEAD C1\n" + curve750),
       pumpStatusIs(1)},
      {"one-point curve above its shutoff", network("1100.008", "[PUMPS]\nPU1 R1 R2 HEAD C1\n" + curve750),
       pumpStatusIs(0)},
      {"one-point pump line below its shutoff", network("1100.003", "[PUMPS]\nPU1 R1 R2 750 10\n"),
       pumpStatusIs(1)},
      {"one-point pump line above its shutoff", network("1100.008", "[PUMPS]\nPU1 R1 R2 750 10\n"),
       pumpStatusIs(0)},
      // A viscosity up to 1e-3 is in ft2/s; above, a ratio to water's 1.1e-5.
      {"viscosity 0.0009", viscous("0.0009"), sameAs("v9", viscous("81.818181818181818"), false)},
      {"viscosity 0.001", viscous("0.001"), sameAs("v10", viscous("90.909090909090909"), false)},
      {"viscosity 0.0011", viscous("0.0011"), sameAs("v11", viscous("1.21e-8"), false)},
      // A diffusivity up to 1e-4 is in ft2/s; above, a ratio to 1.3e-8.
      {"diffusivity 0.00009", diffusive("0.00009"), sameAs("d9", diffusive("6923.0769230769231"), true)},
      {"diffusivity 0.0001", diffusive("0.0001"), sameAs("d10", diffusive("7692.3076923076923"), true)},
      {"diffusivity 0.00011", diffusive("0.00011"), sameAs("d11", diffusive("1.43e-12"), true)},
      // A report start at the duration is kept (one period); beyond it, 0.
      {"report start at the duration", network("50", "[TIMES]\nREPORT START 2\n"), reportStartIs(7200, 1)},
      {"report start beyond the duration", network("50", "[TIMES]\nREPORT START 2:00:01\n"),
       reportStartIs(0, 3)},
      // Fitted curves need flows of 1e-6 cfs and more, 1e-6 cfs apart.
      {"fit from 2e-6 cfs", fitted("2e-6", "4e-6"), opensWith(0)},
      {"fit from 5e-7 cfs", fitted("5e-7", "1e-6"), opensWith(200)},
      {"fit over 2e-6 cfs", fitted("1e-5", "1.2e-5"), opensWith(0)},
      {"fit over 5e-7 cfs", fitted("1e-5", "1.05e-5"), opensWith(200)},
  };
  int n = 0;
  for (const Case& c : cases) EXPECT_TRUE(c.holds(run("constants" + std::to_string(++n), c.text))) << c.what;
}

}  // namespace
