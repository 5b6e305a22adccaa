// Whatever the library accepts it can save, and what it saves reopens to the
// same network: numbers that are not finite are refused where they come in,
// extreme values are written in a form the reader takes back, and pattern
// IDs the file could not hold are refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

namespace {

const char* const kBase =
    "[JUNCTIONS]\nJ1 10 50 PAT\nJ2 10 20\n[RESERVOIRS]\nR 100\n[TANKS]\nT 50 5 1 10 20\n"
    "[PIPES]\nP1 R J1 1000 12 100\nP2 J1 J2 1000 8 100\nP3 J2 T 500 8 100\n"
    "[PATTERNS]\nPAT 1 1.5\n[CURVES]\nC1 0 0\nC1 10 500\n[CONTROLS]\nLINK P3 CLOSED IF NODE T ABOVE 9\n";

int openWith(const std::string& text, const std::string& name) {
  const std::string inp = testutil::writeTemp(name + ".inp", text);
  const int code = TKopen(inp.c_str(), testutil::tempPath(name + ".rpt").c_str(), "");
  TKclose();
  return code;
}

// A line of the input with X standing for the value under test.
struct Field {
  const char* name;
  const char* line;
};

void PrintTo(const Field& f, std::ostream* os) { *os << f.name; }

std::string withValue(const Field& f, const std::string& value) {
  std::string line = f.line;
  line.replace(line.find('X'), 1, value);
  return std::string(kBase) + line;
}

class TooLargeNumber : public testing::TestWithParam<Field> {};

// 1e380 is past the range of a double: the reader would keep an infinity.
TEST_P(TooLargeNumber, IsRefusedAsTheFieldRefusesAWord) {
  const int asWord = openWith(withValue(GetParam(), "abc"), "word");
  ASSERT_GT(asWord, 100);
  EXPECT_EQ(openWith(withValue(GetParam(), "1e380"), "huge"), asWord);
  EXPECT_EQ(openWith(withValue(GetParam(), "-1e380"), "negative"), asWord);
  EXPECT_EQ(openWith(withValue(GetParam(), "1e30"), "large"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TooLargeNumber,
    testing::Values(Field{"Elevation", "[JUNCTIONS]\nJ3 X\n[PIPES]\nP4 J2 J3 10 8 100\n"},
                    Field{"PipeLength", "[PIPES]\nP4 J2 R X 8 100\n"},
                    Field{"PatternFactor", "[PATTERNS]\nPAT X\n"},
                    Field{"CurvePoint", "[CURVES]\nC1 20 X\n"},
                    Field{"Emitter", "[EMITTERS]\nJ2 X\n"},
                    Field{"ControlLevel", "[CONTROLS]\nLINK P3 OPEN IF NODE T BELOW X\n"},
                    Field{"Option", "[OPTIONS]\nDEMAND MULTIPLIER X\n"},
                    Field{"Reaction", "[REACTIONS]\nGLOBAL BULK X\n"},
                    Field{"InitialQuality", "[QUALITY]\nJ1 X\n"}),
    [](const testing::TestParamInfo<Field>& f) { return std::string(f.param.name); });

class Opened : public testing::Test {
 protected:
  void SetUp() override {
    const std::string inp = testutil::writeTemp("opened.inp", kBase);
    ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("opened.rpt").c_str(), ""), 0);
  }
  void TearDown() override { TKclose(); }
};

TEST_F(Opened, SettersRefuseValuesThatAreNotFiniteAndKeepTheOldOnes) {
  const float kNotFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
  for (float bad : kNotFinite) {
    SCOPED_TRACE(bad);
    float before = 0, after = 0;
    for (int code : {TK_ELEVATION, TK_BASEDEMAND, TK_EMITTER, TK_INITQUAL, TK_SOURCEQUAL}) {
      TKgetnodevalue(1, code, &before);
      EXPECT_EQ(TKsetnodevalue(1, code, bad), 202) << "node code " << code;
      TKgetnodevalue(1, code, &after);
      EXPECT_EQ(after, before) << "node code " << code;
    }
    for (int code : {TK_TANKLEVEL, TK_TANKDIAM, TK_MINVOLUME, TK_MINLEVEL, TK_MAXLEVEL, TK_MIXFRACTION, TK_TANK_KBULK})
      EXPECT_EQ(TKsetnodevalue(4, code, bad), 202) << "tank code " << code;
    for (int code : {TK_DIAMETER, TK_LENGTH, TK_ROUGHNESS, TK_MINORLOSS, TK_INITSETTING, TK_KBULK, TK_KWALL,
                     TK_SETTING}) {
      TKgetlinkvalue(1, code, &before);
      EXPECT_EQ(TKsetlinkvalue(1, code, bad), 202) << "link code " << code;
      TKgetlinkvalue(1, code, &after);
      EXPECT_EQ(after, before) << "link code " << code;
    }
    const float factors[] = {1.0f, bad};
    EXPECT_EQ(TKsetpattern(1, factors, 2), 202);
    EXPECT_EQ(TKsetpatternvalue(1, 2, bad), 202);
    TKgetpatternvalue(1, 2, &after);
    EXPECT_EQ(after, 1.5f);
    for (int code : {TK_TRIALS, TK_ACCURACY, TK_TOLERANCE, TK_EMITEXPON, TK_DEMANDMULT})
      EXPECT_EQ(TKsetoption(code, bad), 202) << "option " << code;
    EXPECT_EQ(TKsetcontrol(1, TK_HILEVEL, 3, bad, 4, 9.0f), 202);
    EXPECT_EQ(TKsetcontrol(1, TK_HILEVEL, 3, 0.0f, 4, bad), 202);
  }
  // Codes no host may set stay refused as codes.
  EXPECT_EQ(TKsetnodevalue(1, TK_HEAD, std::numeric_limits<float>::infinity()), 251);
  EXPECT_EQ(TKsetlinkvalue(1, TK_FLOW, std::numeric_limits<float>::infinity()), 251);
}

TEST_F(Opened, PatternIdsTheFileCannotHoldAreRefused) {
  for (const char* bad : {"", "two words", "tab\there", "line\nend", "cr\r", "quo\"te", ";comment", "in;side",
                          "[SECTION"}) {
    EXPECT_EQ(TKaddpattern(bad), 250) << '"' << bad << '"';
  }
  int count = 0;
  TKgetcount(TK_PATCOUNT, &count);
  EXPECT_EQ(count, 1);
  // GBK bytes and punctuation are fine, and the pattern comes back.
  const std::string id = testutil::gbk("日-pattern_1]");
  ASSERT_EQ(TKaddpattern(id.c_str()), 0);
  const std::string saved = testutil::tempPath("ids.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("ids.rpt").c_str(), ""), 0);
  int index = 0;
  EXPECT_EQ(TKgetpatternindex(id.c_str(), &index), 0);
  EXPECT_EQ(index, 2);
}

// Values the fixed four decimals would spread over hundreds of digits or
// print as zero, and counts kept as zero from a fraction.
TEST_F(Opened, ExtremeValuesAreSavedWithinTheLineLimitAndReopenTheSame) {
  ASSERT_EQ(TKsetlinkvalue(1, TK_LENGTH, 3.0e38f), 0);
  ASSERT_EQ(TKsetlinkvalue(2, TK_DIAMETER, 1.0e-7f), 0);
  ASSERT_EQ(TKsetpatternvalue(1, 2, -2.5e20f), 0);
  ASSERT_EQ(TKsetnodevalue(1, TK_ELEVATION, 1.0e30f), 0);
  ASSERT_EQ(TKsetoption(TK_DEMANDMULT, 1.0e25f), 0);
  const std::string saved = testutil::tempPath("extreme.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();

  std::istringstream lines(testutil::readFile(saved));
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 254u) << line.substr(0, 80);
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("extreme.rpt").c_str(), ""), 0);
  float v = 0;
  TKgetlinkvalue(1, TK_LENGTH, &v);
  EXPECT_FLOAT_EQ(v, 3.0e38f);
  TKgetlinkvalue(2, TK_DIAMETER, &v);
  EXPECT_FLOAT_EQ(v, 1.0e-7f);
  TKgetpatternvalue(1, 2, &v);
  EXPECT_FLOAT_EQ(v, -2.5e20f);
  TKgetnodevalue(1, TK_ELEVATION, &v);
  EXPECT_FLOAT_EQ(v, 1.0e30f);
  TKgetoption(TK_DEMANDMULT, &v);
  EXPECT_FLOAT_EQ(v, 1.0e25f);
}

TEST(Saveable, CountsReadAsZeroFromAFractionReopenAsZero) {
  const std::string inp = testutil::writeTemp(
      "counts.inp", std::string(kBase) + "[OPTIONS]\nTRIALS 0.001\nCHECKFREQ 0.5\nMAXCHECK 0.9\nUNBALANCED CONTINUE 5\n");
  const std::string saved = testutil::tempPath("counts.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("counts.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("counts.rpt").c_str(), ""), 0);
  float trials = -1;
  TKgetoption(TK_TRIALS, &trials);
  EXPECT_EQ(trials, 0.0f);
  TKclose();
}

// A demand a host leaves without a pattern keeps none, though the file
// names a default pattern that the reader would give it.
TEST(Saveable, DemandClearedOfItsPatternStaysWithout) {
  const std::string inp = testutil::writeTemp("cleared.inp", std::string(kBase) + "[OPTIONS]\nPATTERN PAT\n");
  const std::string saved = testutil::tempPath("cleared.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("cleared.rpt").c_str(), ""), 0);
  float pattern = -1;
  TKgetnodevalue(2, TK_PATTERN, &pattern);
  ASSERT_EQ(pattern, 1.0f);  // J2's demand took the default
  ASSERT_EQ(TKsetnodevalue(2, TK_PATTERN, 0.0f), 0);
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("cleared.rpt").c_str(), ""), 0);
  for (int j : {1, 2}) {
    TKgetnodevalue(j, TK_PATTERN, &pattern);
    EXPECT_EQ(pattern, j == 1 ? 1.0f : 0.0f) << "J" << j;
  }
  TKclose();
}

// An emitter exponent far from 1/2 takes the powers that turn a user's
// coefficient into the one held past the range of a double, or makes the
// user's coefficient so sensitive to the one held that no fixed number of
// decimals carries it. The coefficient held must come back all the same.
class EmitterExponent : public testing::TestWithParam<const char*> {};

TEST_P(EmitterExponent, KeepsTheEmitterOnReopening) {
  const std::string inp = testutil::writeTemp(
      "emitter.inp", std::string(kBase) + "[EMITTERS]\nJ2 5\n[OPTIONS]\nUNITS LPS\nEMITTER EXPONENT " + GetParam() + "\n");
  const std::string saved = testutil::tempPath("emitter.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("emitter.rpt").c_str(), ""), 0);
  // Never a NaN, though (F / c)^e may pass the range of a double at 0.001:
  // an emitter then held as infinite reopens so.
  const double held = queltah::theProject().nodes[2].emitterCoeff;
  ASSERT_GT(held, 0.0);
  float before = 0, exponent = 0, after = 0;
  TKgetnodevalue(2, TK_EMITTER, &before);
  TKgetoption(TK_EMITEXPON, &exponent);
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("emitter.rpt").c_str(), ""), 0)
      << testutil::readFile(saved).substr(0, 2000);
  const double heldAgain = queltah::theProject().nodes[2].emitterCoeff;
  EXPECT_TRUE(heldAgain == held || std::fabs(heldAgain - held) <= 1.0e-6 * held) << held << " became " << heldAgain;
  // What a host reads agrees too, even where the exponent makes it overflow.
  TKgetnodevalue(2, TK_EMITTER, &after);
  EXPECT_TRUE(after == before || std::fabs(after - before) <= 1.0e-6 * std::fabs(before)) << before << " became " << after;
  TKgetoption(TK_EMITEXPON, &after);
  EXPECT_FLOAT_EQ(after, exponent);
  // The exponent reads back as itself, so the reopened network saves as
  // the same text.
  const std::string again = testutil::tempPath("emitter.again.inp");
  ASSERT_EQ(TKsaveinpfile(again.c_str()), 0);
  EXPECT_TRUE(testutil::readFile(again) == testutil::readFile(saved)) << "a second save differs from the first";
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(Saveable, EmitterExponent,
                         testing::Values("0.5", "2.5", "0.001", "1e-7", "1e5", "7777777777777776", "77777777777777776", "1e17",
                                         "77777777.771777776",
                                         "7.7e76", "1e300"));

// A valve given a fixed status keeps -1e10 as its setting, which the
// [VALVES] writer must not convert to an int (the sanitizer build traps an
// out-of-range conversion).
TEST(Saveable, ValvesWithAFixedStatusAreSavedAndKeepIt) {
  const std::string inp = testutil::writeTemp(
      "valves.inp", std::string(kBase) +
                        "[JUNCTIONS]\nJ3 5 10\nJ4 5 10\n[VALVES]\nV1 J2 J3 6 PRV 30\nV2 J2 J4 6 FCV 40\n"
                        "[STATUS]\nV1 OPEN\nV2 CLOSED\n");
  const std::string saved = testutil::tempPath("valves.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("valves.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("valves.rpt").c_str(), ""), 0);
  for (const char* id : {"V1", "V2"}) {
    int k = 0;
    ASSERT_EQ(TKgetlinkindex(id, &k), 0);
    float status = -1;
    TKgetlinkvalue(k, TK_INITSTATUS, &status);
    EXPECT_EQ(status, std::string(id) == "V1" ? 1.0f : 0.0f) << id;
  }
  TKclose();
}

// A valve setting of -1e10 in the file is the missing setting without a
// fixed status; it is saved as that number, not as a setting of 0.
TEST(Saveable, ValveSettingOfTheMissingMarkerStaysMissing) {
  const std::string inp = testutil::writeTemp(
      "marker.inp", std::string(kBase) + "[JUNCTIONS]\nJ3 5 10\n[VALVES]\nV1 J2 J3 6 PRV -1e10\n");
  const std::string saved = testutil::tempPath("marker.saved.inp");
  auto setting = [] {
    int k = 0;
    float v = 0;
    EXPECT_EQ(TKgetlinkindex("V1", &k), 0);
    EXPECT_EQ(TKgetlinkvalue(k, TK_INITSETTING, &v), 0);
    return v;
  };
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("marker.rpt").c_str(), ""), 0);
  const float before = setting();
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("marker.rpt").c_str(), ""), 0);
  EXPECT_EQ(setting(), before);
  TKclose();
}

// Networks the reader takes as they are, which the writer used to write in
// a form that reopened otherwise or not at all.
struct Accepted {
  const char* name;
  const char* lines;
  const char* storage;  // the storage node the lines add
};

void PrintTo(const Accepted& a, std::ostream* os) { *os << a.name; }

class AcceptedInput : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedInput, ReopensToTheSameValues) {
  const std::string inp = testutil::writeTemp("accepted.inp", std::string(kBase) + GetParam().lines);
  const std::string saved = testutil::tempPath("accepted.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("accepted.rpt").c_str(), ""), 0);
  // Storage nodes are numbered as the sections list them: compare by ID.
  const char* const ids[] = {"T", GetParam().storage};
  const int codes[] = {TK_ELEVATION, TK_TANKLEVEL, TK_MINLEVEL,  TK_MAXLEVEL, TK_TANKDIAM,  TK_HEAD,
                       TK_VOLCURVE,  TK_MINVOLUME, TK_INITVOLUME, TK_MIXMODEL, TK_MIXZONEVOL};
  auto value = [](const char* id, int code) {
    int i = 0;
    float v = 0;
    EXPECT_EQ(TKgetnodeindex(id, &i), 0) << id;
    return TKgetnodevalue(i, code, &v) == 0 ? v : -1.0f;
  };
  std::vector<float> before;
  for (const char* id : ids)
    for (int code : codes) before.push_back(value(id, code));
  std::vector<int> times;
  for (int code = TK_DURATION; code <= TK_RULESTEP; ++code) {
    int t = 0;
    TKgettimeparam(code, &t);
    times.push_back(t);
  }
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("accepted.rpt").c_str(), ""), 0);
  // Volumes are written to four decimals and then taken as given.
  size_t at = 0;
  for (const char* id : ids)
    for (int code : codes) {
      const float was = before[at++];
      EXPECT_NEAR(value(id, code), was, 1.0e-4 + 1.0e-6 * std::fabs(was)) << "node " << id << " code " << code;
    }
  for (int code = TK_DURATION; code <= TK_RULESTEP; ++code) {
    int t = 0;
    TKgettimeparam(code, &t);
    EXPECT_EQ(t, times[static_cast<size_t>(code)]) << "time " << code;
  }
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    Saveable, AcceptedInput,
    testing::Values(Accepted{"TankOfDiameterZero", "[TANKS]\nZ 4 5 1 10 0\n[PIPES]\nP9 J2 Z 100 8 100\n", "Z"},
                    // No area from either line, but the curve gives F its volumes.
                    Accepted{"CurveTankOfDiameterZero", "[TANKS]\nZ 4 5 1 10 0 250 ZC\n[PIPES]\nP9 J2 Z 100 8 100\n"
                                                        "[CURVES]\nZC 0 0\nZC 20 100\n", "Z"},
                    // A bottom of 1e38 holds no level of the heads; the volumes keep them.
                    Accepted{"LevelsLostInAHighBottom", "[TANKS]\nH 1e38 10 2 20 5\n[PIPES]\nP9 J2 H 100 8 100\n", "H"},
                    // On a volume curve the levels are where the curve holds the volumes.
                    Accepted{"CurveLevelsLostInAHighBottom", "[TANKS]\nH 1e38 5 1 8 20 0 HC\n[PIPES]\nP9 J2 H 100 8 100\n"
                                                             "[CURVES]\nHC 0 0\nHC 10 50\n", "H"},
                    Accepted{"CurveOfTheSameVolumeAtBothEnds", "[TANKS]\nF 0 5 0 10 20 0 FC\n[PIPES]\nP9 J2 F 100 8 100\n"
                                                               "[CURVES]\nFC 0 0\nFC 5 250\nFC 10 0\n", "F"},
                    Accepted{"NegativeTimes", "[RESERVOIRS]\nQ 90\n[PIPES]\nP9 J2 Q 100 8 100\n"
                                              "[TIMES]\nDURATION -1.6\nREPORT START -0.0001\nSTART CLOCKTIME -27\n", "Q"},
                    // 2 + 11/60 h is 7859 s; 2:10:59 would read back as 7858.
                    Accepted{"ClockTimesThatFallShort", "[RESERVOIRS]\nQ 90\n[PIPES]\nP9 J2 Q 100 8 100\n"
                                                        "[TIMES]\nDURATION 2:11 AM\nREPORT TIMESTEP 0.3\n", "Q"}),
    [](const testing::TestParamInfo<Accepted>& a) { return std::string(a.param.name); });

}  // namespace

namespace {

struct ChemicalName {
  const char* what;
  const char* name;
  const char* units;
  int code;  // of TKsetqualtype
};

void PrintTo(const ChemicalName& c, std::ostream* os) { *os << c.what; }

class ChemicalNames : public testing::TestWithParam<ChemicalName> {};

}  // namespace

// A chemical's name and units reopen as set, blanks and all; a name that the
// QUALITY option would take for another analysis, or a text the line cannot
// hold, is refused and changes nothing.
TEST_P(ChemicalNames, ReopenAsSetOrAreRefused) {
  const ChemicalName& c = GetParam();
  const std::string inp = testutil::writeTemp("chemname.inp", std::string(kBase) + "[OPTIONS]\nQUALITY AGE\n[TIMES]\nDURATION 6\n");
  const std::string saved = testutil::tempPath("chemname.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("chemname.rpt").c_str(), ""), 0);
  EXPECT_EQ(TKsetqualtype(TK_CHEM, c.name, c.units, ""), c.code);
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("chemname.rpt").c_str(), ""), 0);
  const queltah::Project& pr = queltah::theProject();
  if (c.code == 0) {
    EXPECT_EQ(pr.qualityType, queltah::QUAL_CHEM);
    EXPECT_STREQ(pr.chemName, c.name);
    EXPECT_STREQ(pr.chemUnits, c.units);
  } else {
    EXPECT_EQ(pr.qualityType, queltah::QUAL_AGE);
  }
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    Saveable, ChemicalNames,
    testing::Values(ChemicalName{"plain", "Nitrate", "mg/L", 0}, ChemicalName{"blank in the name", "Free chlorine", "mg/L", 0},
                    ChemicalName{"blank in the units", "Nitrate", "mg per L", 0}, ChemicalName{"empty", "", "", 0},
                    ChemicalName{"inner quote", "a\"b", "mg/L", 0},
                    ChemicalName{"taken as AGE", "Agent", "mg/L", 250}, ChemicalName{"taken as NONE", " none", "mg/L", 250},
                    ChemicalName{"taken as TRACE", "Tracer", "mg/L", 250},
                    // QUALITY CHEMICAL keeps the default names, and only those.
                    ChemicalName{"default names", "Chemical", "mg/L", 0},
                    ChemicalName{"taken as CHEM", "Chemical", "ug/L", 250},
                    ChemicalName{"taken as CHEM in other letters", "chemical", "mg/L", 250},
                    ChemicalName{"semicolon", "a;b", "mg/L", 250}, ChemicalName{"line end", "Nitrate", "mg\nL", 250},
                    ChemicalName{"leading quote", "\"x", "mg/L", 250},
                    ChemicalName{"quote and blank", "Nitrate", "mg \"L", 250}),
    [](const testing::TestParamInfo<ChemicalName>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A hydraulics file named with a blank is saved in quotes.
TEST(Saveable, HydraulicsFileNameWithABlankReopens) {
  const std::string inp =
      testutil::writeTemp("hydname.inp", std::string(kBase) + "[OPTIONS]\nHYDRAULICS SAVE \"my run.hyd\"\n");
  const std::string saved = testutil::tempPath("hydname.saved.inp");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("hydname.rpt").c_str(), ""), 0);
  ASSERT_STREQ(queltah::theProject().hydFileName, "my run.hyd");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("hydname.rpt").c_str(), ""), 0);
  EXPECT_STREQ(queltah::theProject().hydFileName, "my run.hyd");
  TKclose();
}

namespace {

// The hydraulic instants of the current project's network, which one
// trial cannot balance, and whether a saved copy steps through the same.
std::vector<int> unbalancedInstants(const std::string& input, const std::string& name) {
  std::vector<int> times;
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int t = 0, step = 0, calls = 0;
  do {
    EXPECT_LE(TKrunH(&t), 100);
    EXPECT_LE(TKnextH(&step), 100);
    times.push_back(t);
  } while (step > 0 && ++calls < 100);
  TKclose();
  return times;
}

}  // namespace

// Each UNBALANCED line reopens from the saved file to the same behaviour:
// a negative count continues like CONTINUE 0 and must not come back as the
// default STOP.
TEST(Saveable, UnbalancedChoiceReopensToTheSameRun) {
  for (const char* choice : {"CONTINUE -3", "CONTINUE 0", "CONTINUE 2", "STOP"}) {
    const std::string name = std::string("unbalanced_") + (choice[0] == 'S' ? "stop" : choice + 9);
    const std::string input = testutil::writeTemp(
        name + ".inp", std::string(kBase) + "[TIMES]\nDURATION 4\n[OPTIONS]\nTRIALS 1\nUNBALANCED " + choice + "\n");
    const std::string saved = testutil::tempPath(name + ".saved.inp");
    ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
    ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
    TKclose();
    const std::vector<int> original = unbalancedInstants(input, name);
    EXPECT_EQ(original.size() == 1, choice[0] == 'S') << choice << ": the run halts only on STOP";
    EXPECT_EQ(unbalancedInstants(saved, name + ".saved"), original) << choice;
  }
}
