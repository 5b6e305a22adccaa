// Saving a network as an input file and opening the saved file again must
// give back every value a host can read and the same hydraulic results;
// saving the reopened network again must give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "roundtrip.h"
#include "test_util.h"

namespace {

// One value a host can read, named for the failure message.
struct Value {
  // Serves as the key of the comparison too: expectSameNetwork wants the same names in the same
  // order, and close() picks its tolerance by searching this text.
  std::string what;
  double v;
};

// Holds copies, not pointers into the project, so two snapshots can be compared after both
// networks are closed.
struct Snapshot {
  std::vector<Value> values;
  std::vector<std::string> ids;  // node, link, pattern and curve IDs in index order
};

// Reads whichever project is open, so it belongs between TKopen and TKclose, and before
// runHydraulics, which overwrites the trials option read here. Values go in one fixed order that
// depends only on the counts and pattern and curve lengths, which lets the comparison walk two
// snapshots side by side.
Snapshot snapshot() {
  Snapshot s;
  auto put = [&](const std::string& what, double v) { s.values.push_back({what, v}); };
  int counts[6] = {};
  // The loop variable is both the count code passed to TKgetcount and the array index, so
  // counts[TK_NODECOUNT] and its like work only while those constants stay within 0 to 5.
  for (int c = 0; c <= 5; c++) {
    EXPECT_EQ(TKgetcount(c, &counts[c]), 0);
    put("count " + std::to_string(c), counts[c]);
  }
  char id[TK_MAXID + 1];
  for (int i = 1; i <= counts[TK_NODECOUNT]; i++) {
    TKgetnodeid(i, id);
    s.ids.push_back(id);
    int type = -1;
    TKgetnodetype(i, &type);
    put(std::string("node ") + id + " type", type);
    const int codes[] = {TK_ELEVATION, TK_BASEDEMAND, TK_PATTERN, TK_EMITTER, TK_INITQUAL, TK_SOURCEQUAL,
                         TK_SOURCEPAT, TK_SOURCETYPE, TK_TANKLEVEL, TK_INITVOLUME, TK_MIXMODEL, TK_MIXZONEVOL,
                         TK_TANKDIAM, TK_MINVOLUME, TK_VOLCURVE, TK_MINLEVEL, TK_MAXLEVEL, TK_MIXFRACTION,
                         TK_TANK_KBULK};
    // Tank codes are asked of junctions as well; whether a code applies to the node shows in the
    // return code.
    for (int code : codes) {
      float v = 0;
      int r = TKgetnodevalue(i, code, &v);
      // A failed read is stored as a number near -1e30. Refused in both networks, it compares
      // equal; refused in only one, it lies far outside the tolerance of an ordinary value and is
      // reported.
      put(std::string("node ") + id + " code " + std::to_string(code), r == 0 ? v : -1e30 - r);
    }
  }
  for (int k = 1; k <= counts[TK_LINKCOUNT]; k++) {
    TKgetlinkid(k, id);
    s.ids.push_back(id);
    int type = -1, from = 0, to = 0;
    TKgetlinktype(k, &type);
    TKgetlinknodes(k, &from, &to);
    put(std::string("link ") + id + " type", type);
    put(std::string("link ") + id + " from", from);
    put(std::string("link ") + id + " to", to);
    // Steps through the integer codes from the first constant to the last, so a new link code is
    // covered only if its number falls between them.
    for (int code = TK_DIAMETER; code <= TK_KWALL; code++) {
      float v = 0;
      int r = TKgetlinkvalue(k, code, &v);
      put(std::string("link ") + id + " code " + std::to_string(code), r == 0 ? v : -1e30 - r);
    }
  }
  for (int p = 1; p <= counts[TK_PATCOUNT]; p++) {
    TKgetpatternid(p, id);
    s.ids.push_back(id);
    int len = 0;
    TKgetpatternlen(p, &len);
    put(std::string("pattern ") + id + " length", len);
    for (int j = 1; j <= len; j++) {
      float v = 0;
      TKgetpatternvalue(p, j, &v);
      put(std::string("pattern ") + id + " factor " + std::to_string(j), v);
    }
  }
  for (int c = 1; c <= counts[TK_CONTROLCOUNT]; c++) {
    int type = 0, l = 0, n = 0;
    float setting = 0, level = 0;
    TKgetcontrol(c, &type, &l, &setting, &n, &level);
    const std::string what = "control " + std::to_string(c);
    put(what + " type", type);
    put(what + " link", l);
    put(what + " setting", setting);
    put(what + " node", n);
    // The label decides the tolerance: " time" gives a timer's value a full second in close(),
    // while " level" keeps the fine one. A timer at 3600 may come back as 3601; a level may not
    // move that far.
    put(what + (type >= TK_TIMER ? " time" : " level"), level);
  }
  // No query reads a curve, so the curve table is read directly.
  const queltah::Project& pr = queltah::theProject();
  for (int c = 1; c <= pr.curveCount; c++) {
    const queltah::CurveRecord& curve = pr.curves[static_cast<size_t>(c)];
    s.ids.push_back(curve.id);
    put(std::string("curve ") + curve.id + " points", curve.pointCount);
    // Points are stored from 0, unlike the curves themselves and the pattern factors, which count
    // from 1.
    for (int j = 0; j < curve.pointCount; j++) {
      put(std::string("curve ") + curve.id + " x" + std::to_string(j), curve.x[static_cast<size_t>(j)]);
      put(std::string("curve ") + curve.id + " y" + std::to_string(j), curve.y[static_cast<size_t>(j)]);
    }
  }
  // Options that no query reads.
  const std::pair<const char*, double> options[] = {
      {"bulk order", pr.bulkOrder},
      {"wall order", pr.wallOrder},
      {"tank order", pr.tankOrder},
      {"global bulk", pr.globalBulkCoeff * 86400.0},
      {"global wall", pr.globalWallCoeff * 86400.0},
      {"limiting potential", pr.limitingConc},
      {"roughness correlation", pr.roughnessCorrelation},
      {"global efficiency", pr.globalEfficiency},
      {"global price", pr.globalPrice},
      {"global price pattern", pr.globalPricePattern},
      {"demand charge", pr.demandCharge},
      {"viscosity ratio", pr.viscosity / 1.1e-5},
      {"diffusivity ratio", pr.diffusivity / 1.3e-8},
      {"specific gravity", pr.specificGravity},
      {"quality tolerance", pr.qualityTolerance},
      {"check frequency", pr.checkFrequency},
      {"max check", pr.maxCheck},
      {"damp limit", pr.dampLimit},
      {"extra trials", pr.extraTrials},
      {"hydraulics file mode", pr.hydFileMode},
      {"page size", pr.pageSize},
      {"status report", pr.statusReportLevel},
      {"summary", pr.summaryFlag},
      {"energy report", pr.energyReportFlag},
      {"node report", pr.nodeReportMode},
      {"link report", pr.linkReportMode},
  };
  // The scaling in the table matters to close(). A bulk coefficient of 0.5 after the
  // multiplication by 86400 is about 5.8e-6 before it, far below the fixed 1e-4, so a wrong value
  // would pass unscaled. Viscosity and diffusivity are divided for the same reason.
  for (const auto& o : options) put(o.first, o.second);
  for (int q = 0; q < queltah::kQuantityCount; q++) {
    const queltah::ReportFieldRecord& field = pr.reportFields[static_cast<size_t>(q)];
    const std::string what = "report field " + std::to_string(q);
    put(what + " enabled", field.enabled);
    put(what + " precision", field.precision);
    put(what + " below", field.belowLimit);
    put(what + " above", field.aboveLimit);
  }
  for (int code = TK_TRIALS; code <= QT_FLOWCHANGE; code++) {
    float v = 0;
    TKgetoption(code, &v);
    put("option " + std::to_string(code), v);
  }
  for (int code = TK_DURATION; code <= TK_PERIODS; code++) {
    int v = 0;
    TKgettimeparam(code, &v);
    put("time " + std::to_string(code), v);
  }
  int q = 0, trace = 0, units = 0;
  TKgetqualtype(&q, &trace);
  TKgetflowunits(&units);
  put("quality type", q);
  put("trace node", trace);
  put("flow units", units);
  return s;
}

// Values are written with four decimals (six for demands, emitters and
// reaction coefficients), so they agree to half a unit of the fourth
// decimal, plus float precision; a timer keeps its time to a second.
bool close(const std::string& what, double a, double b) {
  // The fixed part governs values near zero, the relative part large ones: at 0 the limit is
  // 0.0001, at 1000 it is 0.0201. Taking the larger magnitude makes the result the same whichever
  // value comes first.
  double tolerance = 1.0e-4 + 2.0e-5 * std::max(std::fabs(a), std::fabs(b));
  // The leading space is needed. "control 1 time" matches and gets one second outright, while
  // "time 0" from the time parameters does not match and keeps the relative limit.
  if (what.find(" time") != std::string::npos) tolerance = 1.0;
  // A NaN on either side makes this false, so it is reported as a difference, and so are two equal
  // infinities, whose difference is NaN.
  return std::fabs(a - b) <= tolerance;
}

void expectSameNetwork(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.ids, b.ids);
  // The loop indexes both lists by the same i, so unequal lengths must end the function first.
  // ASSERT leaves only this function; roundTrip carries on with its other checks.
  ASSERT_EQ(a.values.size(), b.values.size());
  // Stops after 20 differences, so one systematic error does not flood the log.
  int shown = 0;
  for (size_t i = 0; i < a.values.size() && shown < 20; i++) {
    // Once a name differs, the later entries no longer line up, and comparing their numbers would
    // mean nothing.
    ASSERT_EQ(a.values[i].what, b.values[i].what);
    if (!close(a.values[i].what, a.values[i].v, b.values[i].v)) {
      ADD_FAILURE() << a.values[i].what << ": " << a.values[i].v << " became " << b.values[i].v;
      shown++;
    }
  }
}

// Heads of all nodes and flows of all links at every hydraulic instant.
struct Run {
  // Entry t here belongs to heads[t] and flows[t]; the three lists grow together, once per solved
  // instant.
  std::vector<int> times;
  std::vector<std::vector<float>> heads, flows;
};

// Works on the open project and leaves its accuracy and trials changed, so save and take the
// snapshot beforehand. It may return fewer instants than asked for, when the simulation ends or a
// call fails.
Run runHydraulics(int maxInstants) {
  Run run;
  int nodes = 0, links = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  // Both runs solve to the same tight accuracy, so that their results
  // differ by what the data differ by, not by where the trials stopped.
  EXPECT_EQ(TKsetoption(TK_ACCURACY, 1.0e-4f), 0);
  EXPECT_EQ(TKsetoption(TK_TRIALS, 1000.0f), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  // Any positive start lets the first instant run; from then on TKnextH sets the step, and zero
  // ends the loop.
  int step = 1;
  while (step > 0 && static_cast<int>(run.times.size()) < maxInstants) {
    int t = 0;
    int r = TKrunH(&t);
    EXPECT_LE(r, 100) << "at " << t;
    // Codes up to 100 let the run go on; a higher one ends it before anything is stored for this
    // instant. Both breaks leave only the loop, so TKcloseH still runs.
    if (r > 100) break;
    run.times.push_back(t);
    std::vector<float> h(static_cast<size_t>(nodes)), f(static_cast<size_t>(links));
    // The library numbers nodes and links from 1, the vectors from 0.
    for (int i = 1; i <= nodes; i++) TKgetnodevalue(i, TK_HEAD, &h[static_cast<size_t>(i - 1)]);
    for (int k = 1; k <= links; k++) TKgetlinkvalue(k, TK_FLOW, &f[static_cast<size_t>(k - 1)]);
    run.heads.push_back(h);
    run.flows.push_back(f);
    r = TKnextH(&step);
    EXPECT_LE(r, 100) << "after " << t;
    if (r > 100) break;
  }
  TKcloseH();
  return run;
}

// The data agree to the writer's four decimals, so heads agree to
// millimetres and flows to a small fraction of their size.
void expectSameRun(const Run& a, const Run& b) {
  // A tank's filling or emptying time may move by a second.
  auto list = [](const std::vector<int>& v) {
    std::string s;
    for (int t : v) s += std::to_string(t) + " ";
    return s;
  };
  // The loops below index the second run by the first run's instants, so the counts must agree
  // before any value is read.
  ASSERT_EQ(a.times.size(), b.times.size()) << list(a.times) << "\nbecame\n" << list(b.times);
  for (size_t t = 0; t < a.times.size(); t++)
    ASSERT_NEAR(a.times[t], b.times[t], 2) << "instant " << t << ", " << a.times[t] << " became " << b.times[t];
  int shown = 0;
  // Measured against the first run: a head of 100 may differ by 0.0021.
  auto nearHead = [](float x, float y) { return std::fabs(x - y) <= 2.0e-3 + 1.0e-6 * std::fabs(x); };
  // A flow through a short, rough link moves far more than the heads at
  // its ends, so flows get the looser share.
  auto near = [](float x, float y) { return std::fabs(x - y) <= 1.0e-2 + 3.0e-3 * std::fabs(x); };
  // Heads and flows share the limit of 20 reports. By the looser rule above, a flow of 100 may
  // differ by 0.31.
  for (size_t t = 0; t < a.times.size() && shown < 20; t++) {
    for (size_t i = 0; i < a.heads[t].size() && shown < 20; i++)
      if (!nearHead(a.heads[t][i], b.heads[t][i])) {
        ADD_FAILURE() << "head of node " << i + 1 << " at " << a.times[t] << ": " << a.heads[t][i] << " became "
                      << b.heads[t][i];
        shown++;
      }
    for (size_t k = 0; k < a.flows[t].size() && shown < 20; k++)
      if (!near(a.flows[t][k], b.flows[t][k])) {
        ADD_FAILURE() << "flow of link " << k + 1 << " at " << a.times[t] << ": " << a.flows[t][k] << " became "
                      << b.flows[t][k];
        shown++;
      }
  }
}

}  // namespace

// Each pass opens, saves, reads and then runs, in that order: a save after runHydraulics would
// write its 1000 trials into the file. The first network must be closed before the second is
// opened, since the calls take no project handle and act on the current one.
std::string inpwriter_test::roundTrip(const std::string& input, const std::string& name, int maxInstants) {
  // The file names come from the name alone, so callers need distinct names to keep their files
  // apart.
  const std::string saved1 = testutil::tempPath(name + ".saved1.inp");
  const std::string saved2 = testutil::tempPath(name + ".saved2.inp");
  const std::string report = testutil::tempPath(name + ".rpt");

  EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0) << testutil::utf8(testutil::readFile(report));
  EXPECT_EQ(TKsaveinpfile(saved1.c_str()), 0);
  Snapshot first = snapshot();
  Run firstRun = runHydraulics(maxInstants);
  EXPECT_EQ(TKclose(), 0);

  const int reopened = TKopen(saved1.c_str(), report.c_str(), "");
  EXPECT_EQ(reopened, 0) << testutil::utf8(testutil::readFile(report));
  // ASSERT cannot be used in a function that returns a value, so the early exit is written out.
  // The project is closed here as well, and the caller still gets the saved text to search.
  if (reopened != 0) {
    TKclose();
    return testutil::readFile(saved1);
  }
  EXPECT_EQ(TKsaveinpfile(saved2.c_str()), 0);
  Snapshot second = snapshot();
  Run secondRun = runHydraulics(maxInstants);
  EXPECT_EQ(TKclose(), 0);

  expectSameNetwork(first, second);
  expectSameRun(firstRun, secondRun);
  const std::string text = testutil::readFile(saved1);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
  EXPECT_TRUE(text == testutil::readFile(saved2)) << "a second save differs from the first";
  return text;
}

namespace {

class PublicNetwork : public ::testing::TestWithParam<const char*> {};

TEST_P(PublicNetwork, SurvivesSaveAndReopen) {
  std::string file = GetParam();
  // The part before the first dot names the temporary files, so "two-loop.inp" gives "two-loop".
  // The run is capped at 48 instants, which bounds the time spent on large networks.
  inpwriter_test::roundTrip(testutil::dataPath(file), file.substr(0, file.find('.')), 48);
}

INSTANTIATE_TEST_SUITE_P(Writer, PublicNetwork,
                         ::testing::Values("two-loop.inp", "hanoi.inp", "anytown.inp", "bwsn1.inp", "bwsn2.inp",
                                           "ky3.inp", "ky10.inp", "ltown.inp", "ctown.inp", "richmond.inp",
                                           "micropolis.inp", "balerma.inp", "us-style.inp"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so the extension and hyphens go: "two-loop.inp"
                           // becomes "twoloop". Two files that reduce to the same name would
                           // clash.
                           std::string n = p.param;
                           n = n.substr(0, n.find('.'));
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// The options of newer files are written when they are set, and only then:
// a file that has none saves without them.
TEST(WriterNewerOptions, SavedWhenSetAndReopenTheSame) {
  const char* keys[] = {"DEMAND MODEL", "MINIMUM PRESSURE", "REQUIRED PRESSURE", "PRESSURE EXPONENT", "HEADERROR",
                        "FLOWCHANGE"};
  // Ends inside [OPTIONS], so the lines appended for the second case fall into that section
  // without a heading of their own.
  const std::string network =
      "[JUNCTIONS]\nJ1 10 2\nJ2 12 1\n[RESERVOIRS]\nR1 60\n[PIPES]\nP1 R1 J1 500 150 100\nP2 J1 J2 400 100 100\n"
      "[TIMES]\nDURATION 2\n[OPTIONS]\nUNITS LPS\nPRESSURE METERS\n";
  const std::string plain = inpwriter_test::roundTrip(testutil::writeTemp("plain.inp", network), "plain", 3);
  for (const char* key : keys) EXPECT_EQ(plain.find(key), std::string::npos) << key;

  const std::string set = network +
                          "Demand Model\tPDA\nMINIMUM PRESSURE 5\nREQUIRED PRESSURE 25\nPRESSURE EXPONENT 0.6\n"
                          "HEADERROR 0.001\nFLOWCHANGE 0.01\n";
  const std::string saved = inpwriter_test::roundTrip(testutil::writeTemp("newer.inp", set), "newer", 3);
  // The input spells one key "Demand Model" with a tab before its value; finding "DEMAND MODEL"
  // shows that the writer uses its own spelling and does not copy the line.
  for (const char* key : keys) EXPECT_NE(saved.find(key), std::string::npos) << key;
  // Pins the column spacing and the six decimals too: the 25 of the input must appear as
  // 25.000000.
  EXPECT_NE(saved.find("REQUIRED PRESSURE   25.000000"), std::string::npos) << saved;
}

}  // namespace
