// A small network that uses every section, every pump form, every valve type
// and every control type: it must survive saving and reopening in each unit
// system, and the saved file must say what the writer promises.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "queltah.h"
#include "roundtrip.h"
#include "test_util.h"

using testutil::gbk;

namespace {

// The parts of the fixture text that depend on the unit system. The strings go into the file as
// they stand.
struct Units {
  const char* name;
  const char* flow;
  const char* pressure;
  const char* headloss;
  double diameterScale;  // inches to the file's diameter unit
  const char* roughness;
};

// Each variant pairs a flow unit with another pressure unit and head loss formula. Roughness
// changes with the formula because the three use different scales, and diameters go from inches to
// millimetres for the two metric ones: 12 becomes 304.8.
const Units unitVariants[] = {
    {"GpmPsiHW", "GPM", "PSI", "H-W", 1.0, "100"},
    {"LpsMetersDW", "LPS", "METERS", "D-W", 25.4, "0.1"},
    {"CmhKpaCM", "CMH", "KPA", "C-M", 25.4, "0.011"},
};

// Builds the input text for one unit system. Only pipe and valve diameters, roughness and three
// option lines vary; all other numbers stay the same and simply mean other quantities in other
// units. The saved-file test relies on exact IDs and values here, so a change to a line may need a
// change to its expected rows.
std::string fixture(const Units& u) {
  // Six significant digits are enough to write these sizes exactly, and %g leaves off trailing
  // zeros: 8 inches gives "8" or "203.2".
  auto d = [&](double inches) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", inches * u.diameterScale);
    return std::string(b);
  };
  const std::string r = u.roughness;
  // Several lines depend on each other. J2 has a demand here and three more in [DEMANDS], which
  // take its place. V7, V8 and V6 get a setting or curve first and a fixed status later. The
  // controls are numbered in the order written, so the P8 line is number 7. V6 and V5 use C2 and a
  // minor loss so that the odd valve forms are covered too.
  std::string t =
      "[TITLE]\n"
      "Writer fixture\n"
      "second title line\n"
      "[JUNCTIONS]\n"
      "J1 100 10 P1\n"
      "J2 95 5\n"
      "J3 90 4\n"
      "J4 92 8 P2\n"
      "J5 90 2\n"
      "J6 88 3\n"
      "J7 85 1\n"
      "J8 85 1\n"
      "J9 84 1\n"
      "J10 83 1\n"
      "J11 82 1\n"
      "J12 81 1\n"
      "J13 80 1\n"
      "J14 80 1\n"
      "J15 80 1\n"
      "J16 80 0\n"
      "J17 80 0\n"
      "[RESERVOIRS]\n"
      "R1 200\n"
      "R2 180 P1\n"
      "[TANKS]\n"
      "T1 150 10 2 20 30\n"
      "T2 140 5 1 15 20 0 VC1\n"
      "[PIPES]\n"
      "P1 R1 J1 1000 " + d(12) + " " + r + "\n"
      "P2 J1 J2 500 " + d(10) + " " + r + " 0.5\n"
      "P3 J2 J3 500 " + d(8) + " " + r + " 0 CV\n"
      "P4 J3 T1 300 " + d(10) + " " + r + "\n"
      "P5 J2 T2 400 " + d(8) + " " + r + "\n"
      "P6 J3 J4 200 " + d(8) + " " + r + "\n"
      "P7 J6 J7 200 " + d(8) + " " + r + "\n"
      "P8 J8 J9 200 " + d(8) + " " + r + "\n"
      "P9 J10 J11 200 " + d(8) + " " + r + "\n"
      "P10 J12 J1 200 " + d(8) + " " + r + " 0 CLOSED\n"
      "P11 J5 J1 200 " + d(8) + " " + r + "\n"
      "P12 J4 J13 300 " + d(8) + " " + r + "\n"
      "P13 J15 J2 300 " + d(8) + " " + r + "\n"
      "P14 J16 J3 300 " + d(8) + " " + r + "\n"
      "P15 J17 J4 300 " + d(8) + " " + r + "\n"
      "[PUMPS]\n"
      "PU1 R2 J5 HEAD C1 PATTERN P2 SPEED 1.1\n"
      "PU2 R1 J16 POWER 5\n"
      "PU3 R1 J17 40 300\n"
      "PU4 R1 J15 60 40 200 0 400\n"
      "[VALVES]\n"
      "V1 J4 J6 " + d(6) + " PRV 30\n"
      "V2 J7 J8 " + d(6) + " PSV 20\n"
      "V3 J9 J10 " + d(6) + " PBV 5\n"
      "V4 J11 J12 " + d(6) + " FCV 50\n"
      "V5 J3 J9 " + d(6) + " TCV 2 0.4\n"
      "V6 J2 J6 " + d(6) + " GPV C2\n"
      "V7 J13 J14 " + d(6) + " TCV 5\n"
      "V8 J14 J15 " + d(6) + " PRV 40\n"
      "[DEMANDS]\n"
      "J2 6 P2\n"
      "J2 4\n"
      "J2 3 P1\n"
      "[EMITTERS]\n"
      "J3 0.5\n"
      "[STATUS]\n"
      "PU3 0.9\n"
      "V7 OPEN\n"
      "V8 CLOSED\n"
      "V6 CLOSED\n"
      "[SOURCES]\n"
      "J1 CONCEN 1.5 P1\n"
      "T1 SETPOINT 2\n"
      "J5 MASS 10\n"
      "J6 FLOWPACED 3\n"
      "[QUALITY]\n"
      "J1 0.5\n"
      "T1 1.5\n"
      "[MIXING]\n"
      "T1 2COMP 0.25\n"
      "T2 FIFO\n"
      "[REACTIONS]\n"
      "ORDER BULK 1.5\n"
      "GLOBAL BULK -0.5\n"
      "GLOBAL WALL -0.1\n"
      "LIMITING POTENTIAL 5\n"
      "TANK T1 -0.75\n"
      "BULK P2 -0.3\n"
      "WALL P2 -0.25\n"
      "[ENERGY]\n"
      "GLOBAL PRICE 0.1\n"
      "GLOBAL PATTERN P1\n"
      "GLOBAL EFFIC 70\n"
      "DEMAND CHARGE 2\n"
      "PUMP PU1 PRICE 0.2\n"
      "PUMP PU1 PATTERN P2\n"
      "PUMP PU1 EFFIC E1\n"
      "[PATTERNS]\n"
      "P1 1.0 1.2 0.8 0.9 1.1 1.3\n"
      "P1 0.7\n"
      "P2 0.5 1.5\n"
      "[CURVES]\n"
      "C1 100 50\n"
      "C2 0 0\n"
      "C2 100 10\n"
      "VC1 0 0\n"
      "VC1 10 1000\n"
      "VC1 20 3000\n"
      "E1 50 60\n"
      "E1 100 75\n"
      "[CONTROLS]\n"
      "LINK P6 CLOSED IF NODE T1 ABOVE 18\n"
      "LINK PU1 1.2 IF NODE J4 BELOW 20\n"
      "LINK V1 35 AT TIME 6\n"
      "LINK V4 OPEN AT CLOCKTIME 10 PM\n"
      "LINK V6 CLOSED AT TIME 3\n"
      "LINK P7 0 AT TIME 1:08\n"
      "LINK P8 OPEN AT TIME 7\n"
      "[RULES]\n"
      "RULE R1\n"
      "IF TANK T1 LEVEL ABOVE 15\n"
      "THEN PUMP PU2 STATUS IS CLOSED\n"
      "ELSE PUMP PU2 STATUS IS OPEN\n"
      "PRIORITY 5\n"
      "\n"
      "RULE R2\n"
      "IF SYSTEM CLOCKTIME >= 8 AM\n"
      "AND NODE J4 PRESSURE < 30\n"
      "THEN VALVE V3 SETTING = 7\n"
      "\n"
      "[TIMES]\n"
      "DURATION 24\n"
      "HYDRAULIC TIMESTEP 1:00\n"
      "QUALITY TIMESTEP 0:05\n"
      "PATTERN TIMESTEP 2:00\n"
      "PATTERN START 1:00\n"
      "REPORT TIMESTEP 2:00\n"
      "REPORT START 2:00\n"
      "RULE TIMESTEP 0:10\n"
      "START CLOCKTIME 6 AM\n"
      "STATISTIC AVERAGE\n"
      "[OPTIONS]\n"
      "QUALITY Chlorine mg/L\n"
      "PATTERN P2\n"
      "DEMAND MULTIPLIER 1.2\n"
      "EMITTER EXPONENT 0.6\n"
      "VISCOSITY 1.1\n"
      "DIFFUSIVITY 1.2\n"
      "SPECIFIC GRAVITY 1.05\n"
      "TRIALS 100\n"
      "ACCURACY 0.002\n"
      "TOLERANCE 0.02\n"
      "CHECKFREQ 3\n"
      "MAXCHECK 8\n"
      "DAMPLIMIT 0.01\n"
      "UNBALANCED CONTINUE 10\n";
  // The text built so far ends inside [OPTIONS], so these three lines belong to that section.
  // Another section must not be put between them.
  t += std::string("UNITS ") + u.flow + "\n";
  t += std::string("PRESSURE ") + u.pressure + "\n";
  t += std::string("HEADLOSS ") + u.headloss + "\n";
  // The Chinese field names go in as GBK, the encoding the reader works in. The sections after
  // [REPORT] are ones the writer copies instead of rebuilding, and the line after [END] is there
  // to show that copying stops.
  t += "[REPORT]\n"
       "PAGESIZE 50\n"
       "STATUS YES\n"
       "SUMMARY NO\n"
       "ENERGY YES\n"
       "NODES J1 J2 J3 J4 J5 J6\n"
       "LINKS ALL\n" +
       gbk("压力 PRECISION 3\n压力 BELOW 100\n流量 ABOVE 5\n标高 YES\n") +
       "HEADL NO\n"
       "[COORDINATES]\n"
       "J1 1 2\n"
       "J2 3 4\n"
       "\n"
       "[VERTICES]\n"
       "P1 5 6\n"
       "[LABELS]\n"
       "7 8 \"a label\"\n"
       "[BACKDROP]\n"
       "DIMENSIONS 0 0 10 10\n"
       "[TAGS]\n"
       "NODE J1 north\n"
       "[END]\n"
       "these lines after the end are not copied\n";
  return t;
}

// Holds no state of its own; it only lets the test below run once for each unit system.
class Fixture : public ::testing::TestWithParam<Units> {};

TEST_P(Fixture, SurvivesSaveAndReopen) {
  const Units& u = GetParam();
  // The variant name is part of each file name, so cases that run side by side do not overwrite
  // each other's files.
  std::string input = testutil::writeTemp(std::string("fixture_") + u.name + ".inp", fixture(u));
  inpwriter_test::roundTrip(input, std::string("fixture_") + u.name, 100);
}

// Names the cases after the variant instead of a number. GoogleTest accepts only letters, digits
// and underscores here, and each name has to be unique.
INSTANTIATE_TEST_SUITE_P(Writer, Fixture, ::testing::ValuesIn(unitVariants),
                         [](const ::testing::TestParamInfo<Units>& p) { return std::string(p.param.name); });

// The lines of a section of a saved file, each split into its words.
std::vector<std::vector<std::string>> section(const std::string& text, const std::string& header) {
  // Starts with no rows, and a section that is absent returns the same empty result as one without
  // data. A test that expects no rows can therefore not tell the two apart.
  std::vector<std::vector<std::string>> rows;
  // The header has to be a whole line with a line end before it. A header on the very first line
  // of the text, such as [TITLE] in a saved file, is not found this way.
  size_t at = text.find("\n" + header + "\n");
  if (at == std::string::npos) return rows;
  // Skips the line end before the header, the header and the line end after it: for [PIPES] that
  // is 7 + 2 = 9 characters.
  std::istringstream in(text.substr(at + header.size() + 2));
  std::string line;
  // The section ends at the first line that begins with a bracket, or at the end of the text.
  while (std::getline(in, line) && line.rfind("[", 0) != 0) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    // Blank lines, which separate sections, would otherwise turn up as empty rows.
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Picks the rows of a section whose word at the given position equals the key, in file order. The
// position is 0 for most records, but 1 for lines such as "LINK P6 ..." and 4 for valve types.
std::vector<std::vector<std::string>> rowsOf(const std::string& text, const std::string& header, const std::string& first,
                                             size_t word = 0) {
  std::vector<std::vector<std::string>> found;
  for (auto& row : section(text, header))
    if (row.size() > word && row[word] == first) found.push_back(row);
  return found;
}

using Rows = std::vector<std::vector<std::string>>;

// One kind of record and the complete rows expected for it. An empty list of rows means that the
// record must not appear at all.
struct LineCase {
  const char* what;
  const char* header;
  std::string key;   // the word that picks the rows
  size_t keyWord;    // its position in the row
  Rows expected;
};

// The fixture in US units, where every written value can be read off the
// input as it stands.
TEST(SavedFile, WritesEachRecordAsPromised) {
  // US units keep the expected values equal to the input. In the metric variants conversion could
  // change the last digits.
  const std::string input = testutil::writeTemp("promised.inp", fixture(unitVariants[0]));
  const std::string saved = testutil::tempPath("promised.saved.inp");
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("promised.rpt").c_str(), ""), 0);
  // A control disabled through the toolkit is not written.
  ASSERT_EQ(TKsetcontrol(7, TK_TIMER, 0, 0.0f, 0, 7.0f), 0);
  // The save works on the project in memory, so it has to come after the control was changed and
  // before TKclose.
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  ASSERT_EQ(TKclose(), 0);
  const std::string text = testutil::readFile(saved);

  // Some values are derived. T2's volume curve rises by 3000 over a height of 20, a mean area of
  // 150, so its diameter is the root of 4 x 150 / pi = 13.8198; its volume at level 1 is 100. T1
  // holds pi / 4 x 30 x 30 x 2 = 1413.7167 at its minimum level. PU3's point of 40 at 300 becomes
  // 1.33334 x 40 = 53.3336 at no flow and a last flow of 2 x 300 = 600. The timer 1:08 is 4080
  // seconds: 1.1334 hours gives 4080.24, but 1.1333 would give 4079.88.
  const LineCase cases[] = {
      {"a junction carries only its elevation", "[JUNCTIONS]", "J1", 0, {{"J1", "100.0000"}}},
      {"its demand moves to [DEMANDS]", "[DEMANDS]", "J1", 0, {{"J1", "10.000000", "P1"}}},
      {"demands in the order read, the default pattern filled in",
       "[DEMANDS]",
       "J2",
       0,
       {{"J2", "6.000000", "P2"}, {"J2", "4.000000", "P2"}, {"J2", "3.000000", "P1"}}},
      {"a reservoir with its head pattern", "[RESERVOIRS]", "R2", 0, {{"R2", "180.0000", "P1"}}},
      {"a tank with a volume curve ends with it, after the diameter of its mean section",
       "[TANKS]",
       "T2",
       0,
       {{"T2", "140.0000", "5.0000", "1.0000", "15.0000", "13.8198", "100.0000", "VC1"}}},
      {"a tank without one ends with its minimum volume",
       "[TANKS]",
       "T1",
       0,
       {{"T1", "150.0000", "10.0000", "2.0000", "20.0000", "30.0000", "1413.7167"}}},
      {"a check valve pipe", "[PIPES]", "P3", 0, {{"P3", "J2", "J3", "500.0000", "8.0000", "100.0000", "0.0000", "CV"}}},
      {"a closed pipe", "[PIPES]", "P10", 0,
       {{"P10", "J12", "J1", "200.0000", "8.0000", "100.0000", "0.0000", "CLOSED"}}},
      {"a minor loss comes back as given", "[PIPES]", "P2", 0,
       {{"P2", "J1", "J2", "500.0000", "10.0000", "100.0000", "0.5000"}}},
      {"a pump by head curve, speed pattern and speed",
       "[PUMPS]",
       "PU1",
       0,
       {{"PU1", "R2", "J5", "HEAD", "C1", "PATTERN", "P2", "SPEED", "1.1000"}}},
      {"a constant-power pump", "[PUMPS]", "PU2", 0, {{"PU2", "R1", "J16", "POWER", "5.0000"}}},
      {"a one-point pump as its three points",
       "[PUMPS]",
       "PU3",
       0,
       {{"PU3", "R1", "J17", "53.3336", "40.0000", "300.0000", "0.0", "600.0000"}}},
      {"a three-point pump", "[PUMPS]", "PU4", 0, {{"PU4", "R1", "J15", "60.0000", "40.0000", "200.0000", "0.0", "400.0000"}}},
      {"a pump by numbers keeps its speed in [STATUS]", "[STATUS]", "PU3", 0, {{"PU3", "0.9000"}}},
      {"each valve type with its setting", "[VALVES]", "PRV", 4,
       {{"V1", "J4", "J6", "6.0000", "PRV", "30.0000", "0.0000"}, {"V8", "J14", "J15", "6.0000", "PRV", "0.0000", "0.0000"}}},
      {"a PSV", "[VALVES]", "PSV", 4, {{"V2", "J7", "J8", "6.0000", "PSV", "20.0000", "0.0000"}}},
      {"a PBV", "[VALVES]", "PBV", 4, {{"V3", "J9", "J10", "6.0000", "PBV", "5.0000", "0.0000"}}},
      {"an FCV", "[VALVES]", "FCV", 4, {{"V4", "J11", "J12", "6.0000", "FCV", "50.0000", "0.0000"}}},
      {"TCVs, one fixed open with setting 0",
       "[VALVES]",
       "TCV",
       4,
       {{"V5", "J3", "J9", "6.0000", "TCV", "2.0000", "0.4000"}, {"V7", "J13", "J14", "6.0000", "TCV", "0.0000", "0.0000"}}},
      {"a GPV names its curve", "[VALVES]", "GPV", 4, {{"V6", "J2", "J6", "6.0000", "GPV", "C2", "0.0000"}}},
      {"a valve fixed open", "[STATUS]", "V7", 0, {{"V7", "open"}}},
      {"a valve fixed closed", "[STATUS]", "V8", 0, {{"V8", "closed"}}},
      {"a GPV fixed closed keeps its curve and its status", "[STATUS]", "V6", 0, {{"V6", "closed"}}},
      {"a closed pipe in [STATUS] too", "[STATUS]", "P10", 0, {{"P10", "closed"}}},
      {"a pattern of seven factors on two lines",
       "[PATTERNS]",
       "P1",
       0,
       {{"P1", "1.0000", "1.2000", "0.8000", "0.9000", "1.1000", "1.3000"}, {"P1", "0.7000"}}},
      {"curve points", "[CURVES]", "C2", 0, {{"C2", "0.0000", "0.0000"}, {"C2", "100.0000", "10.0000"}}},
      {"a level control on a tank", "[CONTROLS]", "P6", 1,
       {{"LINK", "P6", "closed", "IF", "NODE", "T1", "ABOVE", "18.0000"}}},
      {"a level control on a junction", "[CONTROLS]", "PU1", 1,
       {{"LINK", "PU1", "1.2000", "IF", "NODE", "J4", "BELOW", "20.0000"}}},
      {"a timer", "[CONTROLS]", "V1", 1, {{"LINK", "V1", "35.0000", "AT", "TIME", "6.0000", "HOURS"}}},
      {"a time of day", "[CONTROLS]", "V4", 1, {{"LINK", "V4", "open", "AT", "CLOCKTIME", "22:00:00"}}},
      {"a GPV control by its status word", "[CONTROLS]", "V6", 1,
       {{"LINK", "V6", "closed", "AT", "TIME", "3.0000", "HOURS"}}},
      {"a timer that reads back to the same second", "[CONTROLS]", "P7", 1,
       {{"LINK", "P7", "0.0000", "AT", "TIME", "1.1334", "HOURS"}}},
      {"a disabled control is not written", "[CONTROLS]", "P8", 1, {}},
      {"sources", "[SOURCES]", "T1", 0, {{"T1", "SETPOINT", "2.000000"}}},
      {"a source with a pattern", "[SOURCES]", "J1", 0, {{"J1", "CONCEN", "1.500000", "P1"}}},
      {"an emitter", "[EMITTERS]", "J3", 0, {{"J3", "0.500000"}}},
      {"mixing of every tank", "[MIXING]", "T2", 0, {{"T2", "FIFO", "1.0000"}}},
      {"a two-compartment tank", "[MIXING]", "T1", 0, {{"T1", "2COMP", "0.2500"}}},
      {"a pipe's own bulk coefficient", "[REACTIONS]", "P2", 1, {{"BULK", "P2", "-0.300000"}, {"WALL", "P2", "-0.250000"}}},
      {"a tank's own coefficient", "[REACTIONS]", "T1", 1, {{"TANK", "T1", "-0.750000"}}},
      {"a pump's energy data",
       "[ENERGY]",
       "PU1",
       1,
       {{"PUMP", "PU1", "PRICE", "0.2000"}, {"PUMP", "PU1", "PATTERN", "P2"}, {"PUMP", "PU1", "EFFIC", "E1"}}},
      {"the start clock time", "[TIMES]", "START", 0, {{"START", "CLOCKTIME", "6:00:00"}}},
      {"the default pattern", "[OPTIONS]", "PATTERN", 0, {{"PATTERN", "P2"}}},
      {"the chemical", "[OPTIONS]", "QUALITY", 0, {{"QUALITY", "Chlorine", "mg/L"}}},
      {"unbalanced", "[OPTIONS]", "UNBALANCED", 0, {{"UNBALANCED", "CONTINUE", "10"}}},
      {"five node IDs a line", "[REPORT]", "NODES", 0, {{"NODES", "J1", "J2", "J3", "J4", "J5"}, {"NODES", "J6"}}},
      {"head loss under the one word that reads back as it", "[REPORT]", "HEADL", 0, {{"HEADL", "NO"}}},
      {"a field with its limits", "[REPORT]", gbk("压力"), 0,
       {{gbk("压力"), "PRECISION", "3"}, {gbk("压力"), "BELOW", "100.000000"}}},
  };
  // Compares all matching rows at once, so a missing, extra or reordered row fails, and so does a
  // surplus word at the end of a line.
  for (const LineCase& c : cases) EXPECT_EQ(rowsOf(text, c.header, c.key, c.keyWord), c.expected) << c.what;

  // Link quality shares the quality's heading, which reads back as the
  // quality: it is not written, or it would overwrite the quality's line.
  EXPECT_EQ(rowsOf(text, "[REPORT]", gbk("水质")).size(), 1u);

  // A valve fixed closed is written with no blank after the line end.
  EXPECT_NE(text.find("\nV8                              closed"), std::string::npos);

  // The kept sections follow [REPORT] verbatim, blank lines inside them
  // included; the file ends with [END].
  const std::string kept =
      "[RULES]\nRULE R1\nIF TANK T1 LEVEL ABOVE 15\nTHEN PUMP PU2 STATUS IS CLOSED\n"
      "ELSE PUMP PU2 STATUS IS OPEN\nPRIORITY 5\n\nRULE R2\nIF SYSTEM CLOCKTIME >= 8 AM\n"
      "AND NODE J4 PRESSURE < 30\nTHEN VALVE V3 SETTING = 7\n\n"
      "[COORDINATES]\nJ1 1 2\nJ2 3 4\n\n[VERTICES]\nP1 5 6\n[LABELS]\n7 8 \"a label\"\n"
      "[BACKDROP]\nDIMENSIONS 0 0 10 10\n[TAGS]\nNODE J1 north\n\n[END]";
  // Without this check the subtraction below would wrap for a short text and substr would throw,
  // losing the comparison in the failure output.
  ASSERT_GE(text.size(), kept.size());
  // Comparing the tail of the file proves both that the copied sections are unchanged and that
  // nothing follows [END], such as the extra line of the input.
  EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
  // Places the copied part after the sections the writer builds itself, of which [REPORT] is the
  // last.
  EXPECT_LT(text.find("\n[REPORT]\n"), text.find("[RULES]"));
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // file begins with the title. It also covers [TITLE], which the section helper cannot find.
  EXPECT_EQ(text.rfind("[TITLE]\nWriter fixture\nsecond title line\n\n[JUNCTIONS]", 0), 0u);
}

// Saving over the file that was opened keeps its kept sections: they are
// read before the file is created again.
TEST(SavedFile, OverTheOpenedFileKeepsItsRules) {
  // The same path is used for the open and the save. The text has to be read back from disk
  // afterwards, as the original input no longer exists.
  const std::string input = testutil::writeTemp("self.inp", fixture(unitVariants[0]));
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("self.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsaveinpfile(input.c_str()), 0);
  ASSERT_EQ(TKclose(), 0);
  const std::string text = testutil::readFile(input);
  // The rules and the tags are the first and the last of the copied sections, so finding both
  // shows that the copy did not stop halfway.
  EXPECT_NE(text.find("[RULES]\nRULE R1\n"), std::string::npos);
  EXPECT_NE(text.find("[TAGS]\nNODE J1 north\n"), std::string::npos);
  // The overwritten file must still be a valid input and open without an error. A second report
  // name keeps this open apart from the first one.
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("self2.rpt").c_str(), ""), 0);
  TKclose();
}

// The copied sections start and end at the lines the reader takes as
// headers: by the first token, quotes honoured, with only blanks, tabs and
// line ends separating it, and with a line cut where the reader cuts it.
TEST(SavedFile, KeptSectionsFollowTheHeadersTheReaderSees) {
  // The smallest network that opens without an error. Each case adds its sections after it, and
  // [END] is put on when the file is written.
  const std::string base =
      "[JUNCTIONS]\nJ1 10 5\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 100 10 100\n";
  const std::string rule = "RULE R1\nIF SYSTEM TIME >= 1\nTHEN PIPE P1 STATUS IS CLOSED\n";
  // Each case gives the text added to the network and the part of it that must be copied. In the
  // long comment case the semicolon and 253 letters make 254 characters, where the line is cut.
  // The remaining letters and the "[END]" behind them are dropped, so that word does not end the
  // file and [COORDINATES] is still copied.
  const struct {
    const char* what;
    std::string sections;
    std::string kept;  // the copy the saved file ends with, before [END]
  } cases[] = {
      // A vertical tab is no separator: the line is a [QUALITY] line.
      {"vertical tab before a bracket", "[QUALITY]\nJ1 1\n\v[COORDINATES]\nJ1 3 4\n", ""},
      {"quoted header", "\"[RULES]\n" + rule, "\"[RULES]\n" + rule},
      {"header after a long comment",
       "[RULES]\n" + rule + ";" + std::string(260, 'x') + "[END]\n[COORDINATES]\nJ1 3 4\n",
       "[RULES]\n" + rule + ";" + std::string(253, 'x') + "\n[COORDINATES]\nJ1 3 4\n"},
  };
  for (const auto& c : cases) {
    const std::string input = testutil::writeTemp("kept.inp", base + c.sections + "[END]\n");
    const std::string saved = testutil::tempPath("kept.saved.inp");
    ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("kept.rpt").c_str(), ""), 0) << c.what;
    ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0) << c.what;
    TKclose();
    const std::string text = testutil::readFile(saved);
    // The line ends around the kept text are part of the check. When nothing is kept this asks for
    // an empty line directly before [END], so a wrongly copied line there would fail.
    const std::string end = "\n" + c.kept + "\n[END]";
    ASSERT_GE(text.size(), end.size()) << c.what;
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << c.what;
    // The coordinate line must appear exactly when it belongs to the kept text. The comparison of
    // the tail cannot see a stray copy further up in the file, and this can.
    EXPECT_EQ(text.find("J1 3 4") != std::string::npos, c.kept.find("J1 3 4") != std::string::npos) << c.what;
    // A saved file that looks right must also be readable, the one with the quoted header and the
    // one with the shortened comment included.
    EXPECT_EQ(TKopen(saved.c_str(), testutil::tempPath("kept2.rpt").c_str(), ""), 0) << c.what;
    TKclose();
  }
}

// A target path that cannot take the saved file, with the reason shown when the check fails.
struct FailCase {
  const char* what;
  std::string path;
};

TEST(SavedFile, FileThatCannotBeWrittenGives308) {
  // The cases fail at different moments. A missing folder and an empty name fail when the file is
  // opened, while /dev/full on Linux opens normally and refuses the data, so the error shows only
  // if the writer checks the result of writing or closing.
  const FailCase cases[] = {
      {"a folder that does not exist", testutil::tempPath("no such folder/saved.inp")},
      {"a full device", "/dev/full"},
      {"an empty name", ""},
  };
  const std::string input = testutil::writeTemp("fail.inp", fixture(unitVariants[0]));
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("fail.rpt").c_str(), ""), 0);
  // All attempts use the same open project, so a failed save has to leave it usable for the next
  // one.
  for (const FailCase& c : cases) EXPECT_EQ(TKsaveinpfile(c.path.c_str()), 308) << c.what;
  // A null path stands outside the table because a std::string cannot hold one.
  EXPECT_EQ(TKsaveinpfile(nullptr), 308);
  TKclose();
}

}  // namespace

namespace {

// One small network under each choice of the options, times and report
// sections that the fixture above does not make, and values the writer
// once wrote in a form that a reopen changed.
struct OptionCase {
  // Serves as the test name and as part of the file names, so it has to be unique and made of
  // letters and digits only.
  const char* name;
  const char* lines;  // lines of any section, with their headers
};

// Each entry is a piece of input added to the same small network. An entry may repeat a section
// that the network already has, as the [TIMES] ones do; their DURATION lines then come after the
// 12 given there.
const OptionCase optionCases[] = {
    {"TraceAndSavedHydraulics", "[OPTIONS]\nQUALITY TRACE R1\nHYDRAULICS SAVE hyd_saved.bin\n"},
    {"AgeAndStop", "[OPTIONS]\nQUALITY AGE\nUNBALANCED STOP\n"},
    {"NoQualityCfs", "[OPTIONS]\nUNITS CFS\nQUALITY NONE\n"},
    {"MgdDarcy", "[OPTIONS]\nUNITS MGD\nHEADLOSS D-W\n"},
    {"MldKpa", "[OPTIONS]\nUNITS MLD\nPRESSURE KPA\n"},
    {"FullStatusAllNodes", "[REPORT]\nSTATUS FULL\nNODES ALL\nLINKS P1 P2\nENERGY NO\n"},
    {"RangeStatistic", "[TIMES]\nSTATISTIC RANGE\nDURATION 6\nREPORT START 2\n"},
    {"MaximumStatistic", "[TIMES]\nSTATISTIC MAXIMUM\nDURATION 30:30\nHYDRAULIC TIMESTEP 0:15\n"},
    // No pattern is the default, so J1 keeps none, though a pattern 1 (the
    // default when none is named) exists.
    {"DefaultPatternNamingNone", "[PATTERNS]\n1 0.5 2\n[OPTIONS]\nPATTERN NOSUCH\n"},
    {"DefaultPatternGiven", "[PATTERNS]\n1 0.5 2\n[OPTIONS]\nPATTERN PA\n"},
    // A chemical that keeps the names of the age analysis before it.
    {"ChemicalAfterAge", "[OPTIONS]\nQUALITY AGE\nQUALITY CHEMICAL\n"},
    // Values whose last bits the unit conversions of a reopen change: at
    // 1e10 six decimals reach them, at 1e15 and more the exponent form.
    {"LargeEmitterCoefficient", "[EMITTERS]\nJ2 13333333333\n"},
    {"HugeEmitterCoefficient", "[EMITTERS]\nJ2 133333333333333333333\n"},
    // x / 86400 x 86400 is x - 1 here, and x - 2 after a second reopen.
    {"HugeWallCoefficient", "[REACTIONS]\nWALL P1 8873901854645488\n"},
    // A title line read from "\r\r\n" keeps one carriage return.
    {"TitleEndingInACarriageReturn", "[TITLE]\nends in a return\r\r\n"},
};

// Carries only the parameter. The network itself is built in the test, so that each case starts
// from the same text.
class OptionVariant : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionVariant, SurvivesSaveAndReopen) {
  const OptionCase& c = GetParam();
  // J2 names pattern PA and J1 names none, which is what makes the default pattern cases tell
  // something: only J1 can change when the default does. The tank and the three pipes give the
  // quality, wall and report cases something to act on.
  std::string text =
      "[TITLE]\nOptions\n[JUNCTIONS]\nJ1 10 5\nJ2 12 3 PA\n[RESERVOIRS]\nR1 60\n[TANKS]\nT1 40 5 1 10 20\n"
      "[PIPES]\nP1 R1 J1 500 12 100\nP2 J1 J2 400 10 100\nP3 J2 T1 300 10 100\n"
      "[PATTERNS]\nPA 1 0.5 1.5\n[TIMES]\nDURATION 12\n";
  // Added after the network, so that the IDs its lines use are already defined above them, and
  // before [END], after which nothing is read.
  text += c.lines;
  text += "[END]\n";
  std::string input = testutil::writeTemp(std::string("options_") + c.name + ".inp", text);
  // Uses a prefix other than that of the fixture above, so the files of the two groups of tests
  // stay apart.
  inpwriter_test::roundTrip(input, std::string("options_") + c.name, 40);
}

// Shows the name of the option set in the test list, which makes a single case easy to select and
// a failure easy to place.
INSTANTIATE_TEST_SUITE_P(Writer, OptionVariant, ::testing::ValuesIn(optionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

}  // namespace
