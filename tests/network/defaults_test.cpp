// Defaults: an open starts from the same options, time parameters and
// report switches whatever the project held before, so a network opened
// after one that set every option runs as it does in a new project.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

// A pumped looped system with a tank, a pattern and controls, which reads
// every option it leaves out from the defaults.
const char* const kNetwork =
    "[JUNCTIONS]\nJ1 710 0\nJ2 700 150 DAY\nJ3 695 200 DAY\nJ4 690 150 DAY\nJ5 650 100 DAY\n"
    "[RESERVOIRS]\nLAKE 700\n"
    "[TANKS]\nT1 830 10 2 20 50\n"
    "[PIPES]\nP1 J1 J2 3000 12 100 0 OPEN\nP2 J2 J3 2500 10 100 0 OPEN\nP3 J3 J4 2000 8 100 0 OPEN\n"
    "P4 J4 J1 2500 10 100 0 OPEN\nP5 J2 T1 1000 12 120 0 OPEN\n"
    "[PUMPS]\nPU1 LAKE J1 HEAD PUMPCURVE\n"
    "[VALVES]\nV1 J4 J5 8 PRV 60\n"
    "[PATTERNS]\nDAY 0.5 0.9 1.3 1.5 1.2 0.7\n"
    "[CURVES]\nPUMPCURVE 1000 200\n"
    "[CONTROLS]\nLINK PU1 CLOSED IF NODE T1 ABOVE 19\nLINK PU1 OPEN IF NODE T1 BELOW 6\n";

// Every option section set away from its defaults.
const char* const kEveryOption =
    "[TITLE]\nA title line long enough to fill most of the eighty bytes its field holds\n"
    "A second line of the same kind, as long as the first one of them is\nthird\n"
    "[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\nQUALITY Trihalomethanes ug/L\nVISCOSITY 1.2\n"
    "DIFFUSIVITY 1.5\nSPECIFIC GRAVITY 1.1\nTRIALS 60\nACCURACY 0.0001\nUNBALANCED CONTINUE 5\n"
    "PATTERN DAY\nDEMAND MULTIPLIER 1.5\nEMITTER EXPONENT 0.6\nTOLERANCE 0.02\n"
    "HYDRAULICS SAVE defaults_saved.hyd\n"
    "[TIMES]\nDURATION 6:00\nHYDRAULIC TIMESTEP 0:30\nQUALITY TIMESTEP 0:05\nPATTERN TIMESTEP 1:00\n"
    "PATTERN START 1:00\nREPORT TIMESTEP 2:00\nREPORT START 1:00\nRULE TIMESTEP 0:10\n"
    "START CLOCKTIME 6 AM\nSTATISTIC AVERAGE\n"
    "[REPORT]\nSTATUS YES\nSUMMARY NO\nENERGY YES\nPAGESIZE 40\nNODES ALL\nLINKS ALL\n"
    "ELEVATION YES\nPRESSURE PRECISION 4\nFLOW BELOW 5\nFILE defaults_second.rpt\n"
    "[REACTIONS]\nORDER BULK 2\nGLOBAL BULK -0.5\nGLOBAL WALL -1\nLIMITING POTENTIAL 1\n"
    "ROUGHNESS CORRELATION 0.1\n"
    "[ENERGY]\nGLOBAL EFFICIENCY 65\nGLOBAL PRICE 0.1\nDEMAND CHARGE 2\n";

struct Outputs {
  std::string report;  // date stamps masked
  std::string output;
};

// Opens, gives the report lines to TKsetreport after a TKresetreport
// (none: no reset), runs and reports.
Outputs analyse(const std::string& inp, const std::string& options,
                std::initializer_list<const char*> reportLines = {}) {
  const std::string in = testutil::writeTemp("defaults.inp", inp + options + "[END]\n");
  const std::string rpt = testutil::tempPath("defaults.rpt");
  const std::string out = testutil::tempPath("defaults.out");
  EXPECT_EQ(TKopen(in.c_str(), rpt.c_str(), out.c_str()), 0);
  if (reportLines.size() > 0) EXPECT_EQ(TKresetreport(), 0);
  for (const char* line : reportLines) EXPECT_EQ(TKsetreport(line), 0) << line;
  EXPECT_LT(TKsolveH(), 100);  // a warning at most
  EXPECT_LT(TKsolveQ(), 100);
  EXPECT_EQ(TKreport(), 0);
  EXPECT_EQ(TKclose(), 0);
  static const std::regex kDate("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}");
  return {std::regex_replace(testutil::readFile(rpt), kDate, "DATE"), testutil::readFile(out)};
}

TEST(Defaults, ANetworkOpenedAfterOneSettingEveryOptionRunsAsInANewProject) {
  const Outputs fresh = analyse(kNetwork, "[TIMES]\nDURATION 12:00\n");
  analyse(kNetwork, kEveryOption);
  const Outputs reopened = analyse(kNetwork, "[TIMES]\nDURATION 12:00\n");
  ASSERT_FALSE(fresh.output.empty());
  EXPECT_EQ(reopened.report, fresh.report);
  EXPECT_TRUE(reopened.output == fresh.output) << "the output files differ";
}

// A reset report is the report of a network that set none of its report
// options (the summary aside, written at the open), in the network's units.
TEST(Defaults, AResetReportIsTheDefaultReportInTheNetworksUnits) {
  const std::string options = "[OPTIONS]\nQUALITY AGE\n[TIMES]\nDURATION 4:00\n[REPORT]\nSUMMARY NO\n";
  const Outputs plain = analyse(kNetwork, options + "NODES ALL\nLINKS ALL\n");
  const Outputs reset = analyse(kNetwork,
                                options + "STATUS YES\nPAGESIZE 40\nPRESSURE PRECISION 4\nFLOW BELOW 5\n"
                                          "ELEVATION YES\nENERGY YES\n",
                                {"NODES ALL", "LINKS ALL"});
  EXPECT_NE(plain.report.find("gpm"), std::string::npos);
  EXPECT_EQ(reset.report, plain.report);
}

}  // namespace
