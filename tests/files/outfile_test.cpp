// The binary output file on a project set up by hand: section sizes and
// offsets, the prolog, energy values, period arrays, time statistics and
// the epilog, read back byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mini_project.h"
#include "files/outfile.h"
#include "quality/quality.h"
#include "test_util.h"

using namespace queltah;

namespace {

// Reads little-endian items from a file image.
struct Reader {
  std::string bytes;
  size_t at = 0;
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    at += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string text(size_t n) {
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
  }
};

// J1, J2 junctions; S1 tank, S2 reservoir. L1 pipe J1-J2, L2 pump S2-J1,
// L3 PRV J2-S1, L4 pipe J1-S1 (closed), L5 GPV J2-S1.
std::unique_ptr<Project> network(const std::string& name) {
  auto pr = minitest::makeProject(2, 2, 5);
  Project& p = *pr;
  p.tanks[2].area = 0.0;
  const int ends[6][2] = {{0, 0}, {1, 2}, {4, 1}, {2, 3}, {1, 3}, {2, 3}};
  for (int k = 1; k <= 5; ++k) {
    p.links[k].fromNode = ends[k][0];
    p.links[k].toNode = ends[k][1];
    p.links[k].length = 500.0 * k;
    p.links[k].diameter = 0.5 * k;
  }
  minitest::makePump(p, 2);
  minitest::makeValve(p, 3, PRV);
  minitest::makeValve(p, 5, GPV);
  for (int i = 1; i <= 4; ++i) p.nodes[i].elevation = 10.0 * i;
  std::snprintf(p.title[0], kTitleSize, "%s", "Output title");
  std::snprintf(p.inputFileName, kFileNameSize, "%s", "net.inp");
  std::snprintf(p.chemName, kIdSize, "%s", "Chlorine");
  std::snprintf(p.reportFields[QUALITY].units, kIdSize, "%s", "mg/L");
  // Distinct factors so that a wrong one shows.
  const double factors[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 1, 37, 41, 1};
  for (int q = 0; q < 15; ++q) p.unitFactors[q] = factors[q];
  p.outputFileMode = 1;
  std::snprintf(p.outputFileName, kFileNameSize, "%s", testutil::tempPath(name).c_str());
  p.duration = 7200;
  p.reportStep = 3600;
  return pr;
}

void setPeriod(Project& p, double scale) {
  for (int i = 1; i <= 4; ++i) {
    p.nodeDemand[i] = scale * i;
    p.nodeHead[i] = 100.0 + scale * i;
    p.nodeQuality[i] = 0.5 * i;
  }
  p.linkFlow = {0, -2.0 * scale, 3.0, 1.0, 4.0, 1.0e-7};
  p.linkSetting = {0, kMissing, 1.5, 40.0, 2.0, 9.0};
  p.linkStatus = {0, OPEN, OPEN, ACTIVE, CLOSED, OPEN};
}

std::string closeAndRead(Project& p) {
  std::fclose(p.outputFile);
  if (p.statsScratchFile != nullptr && p.statsScratchFile != p.outputFile) std::fclose(p.statsScratchFile);
  p.outputFile = p.statsScratchFile = nullptr;
  return testutil::readFile(p.outputFileName);
}

TEST(OutputFile, LayoutSizesAndPrologReadBack) {
  auto pr = network("layout.out");
  Project& p = *pr;
  p.pumps[1].energyStats = {1.0, 0.75, 2.0, 30.0, 40.0, 5.0};
  p.peakEnergyDemand = 40.0;
  p.demandCharge = 1.5;
  ASSERT_EQ(openOutputFile(p), 0);
  const int N = 4, L = 5, T = 2, P = 1;
  EXPECT_EQ(p.resultsSectionOffset, 888 + 36 * N + 52 * L + 8 * T + 28 * P);
  EXPECT_EQ(p.statsScratchFile, p.outputFile);
  for (double scale : {1.0, 2.0}) {
    setPeriod(p, scale);
    ASSERT_EQ(saveOutputPeriod(p, averageLinkQuality), 0);
    ++p.reportPeriodCount;
  }
  p.warningCode = 2;
  p.qual.massReactedBulk = 8.0;
  p.qual.massFromSources = -4.0;
  ASSERT_EQ(writeFinalOutput(p), 0);

  Reader r{closeAndRead(p)};
  const size_t periods = 2;
  ASSERT_EQ(r.bytes.size(), (884 + 36 * N + 52 * L + 8 * T) + (28 * P + 4) + periods * (16 * N + 32 * L) + 28);

  const int32_t header[15] = {516114521, 20012, N, T, L, P, 2, 0, 0, GPM, PSI, 0, 0, 3600, 7200};
  for (int32_t v : header) EXPECT_EQ(r.i32(), v);
  EXPECT_EQ(r.text(80), std::string(p.title[0], 80));
  r.text(160);
  EXPECT_EQ(r.text(260), std::string(p.inputFileName, 260));
  EXPECT_EQ(r.text(260), std::string(260, '\0'));
  EXPECT_EQ(r.text(32), std::string(p.chemName, 32));
  EXPECT_EQ(r.text(32), std::string(p.reportFields[QUALITY].units, 32));
  for (const char* id : {"J1", "J2", "S1", "S2"}) EXPECT_STREQ(r.text(32).c_str(), id);
  for (const char* id : {"L1", "L2", "L3", "L4", "L5"}) EXPECT_STREQ(r.text(32).c_str(), id);
  for (int32_t v : {1, 4, 2, 1, 2}) EXPECT_EQ(r.i32(), v);
  for (int32_t v : {2, 1, 3, 3, 3}) EXPECT_EQ(r.i32(), v);
  for (int32_t v : {PIPE, PUMP, PRV, PIPE, GPV}) EXPECT_EQ(r.i32(), v);
  for (int32_t v : {3, 4}) EXPECT_EQ(r.i32(), v);
  for (float v : {100.0f, 0.0f}) EXPECT_EQ(r.f32(), v);               // areas in ft2
  for (float v : {20.0f, 40.0f, 60.0f, 80.0f}) EXPECT_EQ(r.f32(), v);  // elevation x 2
  for (float v : {1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f}) EXPECT_EQ(r.f32(), v);  // elevation factor
  for (float v : {0.5f * 17, 0.0f, 1.5f * 17, 2.0f * 17, 2.5f * 17}) EXPECT_EQ(r.f32(), v);  // pump 0

  EXPECT_EQ(r.i32(), 2);  // the pump's link
  const float energy[6] = {50.0f, 75.0f, 2.0f * 37.133503f, 30.0f, 40.0f, 60.0f};
  for (float v : energy) EXPECT_EQ(r.f32(), v);
  EXPECT_EQ(r.f32(), 60.0f);
  EXPECT_EQ(p.peakEnergyDemand, 60.0);
  EXPECT_EQ(p.pumps[1].energyStats[2], static_cast<double>(energy[2]));
  ASSERT_EQ(r.at, static_cast<size_t>(p.resultsSectionOffset));

  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    for (int i = 1; i <= N; ++i) EXPECT_FLOAT_EQ(r.f32(), 3.0 * scale * i);
    for (int i = 1; i <= N; ++i) EXPECT_FLOAT_EQ(r.f32(), 5.0 * (100.0 + scale * i));
    for (int i = 1; i <= N; ++i) EXPECT_FLOAT_EQ(r.f32(), 7.0 * (100.0 + scale * i - 10.0 * i));
    for (int i = 1; i <= N; ++i) EXPECT_FLOAT_EQ(r.f32(), 0.5 * i * 11);
    const double h[5] = {100 + scale, 100 + 2 * scale, 100 + 3 * scale, 100 + 4 * scale};
    // flow, signed
    for (double v : {-2.0 * scale * 19, 3.0 * 19, 1.0 * 19, 4.0 * 19, 1.0e-7 * 19}) EXPECT_FLOAT_EQ(r.f32(), v);
    // velocity: 0 for the pump
    EXPECT_FLOAT_EQ(r.f32(), 2.0 * scale / (0.7853981635 * 0.25) * 23);
    EXPECT_EQ(r.f32(), 0.0f);
    EXPECT_FLOAT_EQ(r.f32(), 1.0 / (0.7853981635 * 2.25) * 23);
    EXPECT_FLOAT_EQ(r.f32(), 4.0 / (0.7853981635 * 4.0) * 23);
    EXPECT_FLOAT_EQ(r.f32(), 1.0e-7 / (0.7853981635 * 6.25) * 23);
    // head loss: pipe per 1000 length, pump signed x factor, valve |h| x factor, closed 0
    EXPECT_FLOAT_EQ(r.f32(), 1000.0 * std::fabs(h[0] - h[1]) / 500.0);
    EXPECT_FLOAT_EQ(r.f32(), (h[3] - h[0]) * 29);
    EXPECT_FLOAT_EQ(r.f32(), std::fabs(h[1] - h[2]) * 29);
    EXPECT_EQ(r.f32(), 0.0f);
    EXPECT_FLOAT_EQ(r.f32(), std::fabs(h[1] - h[2]) * 29);
    for (int k = 1; k <= L; ++k) EXPECT_EQ(r.f32(), 0.0f);  // link quality without a quality run
    for (float v : {3.0f, 3.0f, 4.0f, 2.0f, 3.0f}) EXPECT_EQ(r.f32(), v);
    // setting: missing 0, pump speed as is, PRV x pressure, pipe as is, GPV 0
    for (float v : {0.0f, 1.5f, 40.0f * 7, 2.0f, 0.0f}) EXPECT_FLOAT_EQ(r.f32(), v);
    for (int k = 1; k <= L; ++k) EXPECT_EQ(r.f32(), 0.0f);  // no reaction rates without quality
    // friction: pipes only; the closed pipe still has one; tiny flow 0
    EXPECT_FLOAT_EQ(r.f32(), 39.725 * std::fabs(h[0] - h[1]) * std::pow(0.5, 5) / 500.0 / (4.0 * scale * scale));
    EXPECT_EQ(r.f32(), 0.0f);
    EXPECT_EQ(r.f32(), 0.0f);
    EXPECT_FLOAT_EQ(r.f32(), 39.725 * std::fabs(h[0] - h[2]) * std::pow(2.0, 5) / 2000.0 / 16.0);
    EXPECT_EQ(r.f32(), 0.0f);
  }
  // epilog: mass rates per hour over 2 hours
  for (float v : {4.0f, 0.0f, 0.0f, -2.0f}) EXPECT_EQ(r.f32(), v);
  for (int32_t v : {2, 2, 516114521}) EXPECT_EQ(r.i32(), v);
  EXPECT_EQ(r.at, r.bytes.size());
}

// Quality and reaction rates are written once a quality type is set.
// A text field's buffer may still hold the tail of a longer text of an
// earlier analysis: the file gets the text and zeros, never that tail.
TEST(OutputFile, TextFieldsAreTheTextAndZeros) {
  auto pr = network("padding.out");
  Project& p = *pr;
  struct Field {
    char* buffer;
    size_t size;
    const char* text;
  };
  const Field fields[] = {{p.title[0], kTitleSize, "Short"},
                          {p.inputFileName, kFileNameSize, "net.inp"},
                          {p.chemName, kIdSize, "Cl"},
                          {p.reportFields[QUALITY].units, kIdSize, "mg/L"}};
  for (const Field& f : fields) {
    std::memset(f.buffer, 'x', f.size - 1);
    f.buffer[f.size - 1] = '\0';
    std::memcpy(f.buffer, f.text, std::strlen(f.text) + 1);
  }
  ASSERT_EQ(openOutputFile(p), 0);
  Reader r{closeAndRead(p)};
  r.at = 15 * 4;
  auto padded = [](const char* text, size_t size) { return text + std::string(size - std::strlen(text), '\0'); };
  EXPECT_EQ(r.text(kTitleSize), padded("Short", kTitleSize));
  r.text(2 * kTitleSize);
  EXPECT_EQ(r.text(kFileNameSize), padded("net.inp", kFileNameSize));
  r.text(kFileNameSize);
  EXPECT_EQ(r.text(kIdSize), padded("Cl", kIdSize));
  EXPECT_EQ(r.text(kIdSize), padded("mg/L", kIdSize));
}

TEST(OutputFile, QualityAndReactionRates) {
  auto pr = network("quality.out");
  Project& p = *pr;
  p.qualityType = QUAL_CHEM;
  p.qual.linkReactionRate = {0, 1.0, 2.0, 3.0, 4.0, 5.0};
  ASSERT_EQ(openOutputFile(p), 0);
  setPeriod(p, 1.0);
  ASSERT_EQ(saveOutputPeriod(p, averageLinkQuality), 0);
  Reader r{closeAndRead(p)};
  r.at = p.resultsSectionOffset + 3 * 16;
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(r.f32(), 0.5 * i * 11);
  r.at = p.resultsSectionOffset + 16 * 4 + 6 * 20;
  for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(r.f32(), 41.0f * k);
}

// Energy values of one pump: no division with a duration of 0, and no
// averages for a pump that never ran.
TEST(OutputFile, PumpEnergyValues) {
  struct Case {
    const char* name;
    int duration;
    uint8_t units;
    std::array<double, 6> stats;
    std::array<float, 6> expected;
  };
  const Case cases[] = {
      {"zero duration", 0, US, {3, 0.5, 2, 30, 40, 5}, {300.0f, 50.0f, 2.0f * 37.133503f, 30, 40, 120}},
      {"no hours", 36000, US, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"SI", 36000, SI, {5, 4, 10, 50, 12, 7}, {50.0f, 80.0f, 2.0f * 0.009809577f, 10, 12, 7.0f * 24 / 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pr = network(std::string("energy_") + c.name + ".out");
    Project& p = *pr;
    p.duration = c.duration;
    p.unitSystem = c.units;
    p.pumps[1].energyStats = c.stats;
    ASSERT_EQ(openOutputFile(p), 0);
    Reader r{closeAndRead(p)};
    r.at = p.resultsSectionOffset - 32;
    EXPECT_EQ(r.i32(), 2);
    for (int k = 0; k < 6; ++k) {
      EXPECT_FLOAT_EQ(r.f32(), c.expected[k]) << k;
      EXPECT_FLOAT_EQ(static_cast<float>(p.pumps[1].energyStats[k]), c.expected[k]) << k;
    }
  }
}

// Three periods reduced to one by each statistic. Flows are taken absolute;
// the link status is the share of periods open.
TEST(OutputFile, TimeStatistics) {
  struct Case {
    uint8_t stat;
    float demand;     // node 1: 1, 4, 7 (x 3)
    float flow;       // link 1: |-3|, 1, 2 (x 19)
    float status[2];  // link 1 open, closed, open; link 4 closed, closed, open
  };
  const Case cases[] = {
      {STAT_AVERAGE, 4.0f, 2.0f, {3, 2}},
      {STAT_MINIMUM, 1.0f, 1.0f, {2, 2}},
      {STAT_MAXIMUM, 7.0f, 3.0f, {3, 3}},
      {STAT_RANGE, 6.0f, 2.0f, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stat));
    auto pr = network("stats" + std::to_string(c.stat) + ".out");
    Project& p = *pr;
    p.statisticType = c.stat;
    ASSERT_EQ(openOutputFile(p), 0);
    ASSERT_NE(p.statsScratchFile, p.outputFile);
    const std::string scratch = p.statsScratchName;
    EXPECT_TRUE(testutil::fileExists(scratch));
    const double demand[3] = {1, 4, 7}, flow[3] = {-3, 1, 2};
    const uint8_t open1[3] = {OPEN, CLOSED, ACTIVE}, open4[3] = {CLOSED, TEMPCLOSED, OPEN};
    for (int t = 0; t < 3; ++t) {
      setPeriod(p, 1.0);
      p.nodeDemand[1] = demand[t];
      p.linkFlow[1] = flow[t];
      p.linkStatus[1] = open1[t];
      p.linkStatus[4] = open4[t];
      ASSERT_EQ(saveOutputPeriod(p, averageLinkQuality), 0);
      ++p.reportPeriodCount;
    }
    ASSERT_EQ(writeFinalOutput(p), 0);
    EXPECT_EQ(p.reportPeriodCount, 1);
    EXPECT_EQ(p.statsScratchFile, nullptr);
    EXPECT_DOUBLE_EQ(p.nodeDemand[1], c.demand);
    EXPECT_DOUBLE_EQ(p.linkFlow[1], c.flow);

    Reader r{closeAndRead(p)};
    ASSERT_EQ(r.bytes.size(), static_cast<size_t>(p.resultsSectionOffset) + 16 * 4 + 32 * 5 + 28);
    r.at = p.resultsSectionOffset;
    EXPECT_FLOAT_EQ(r.f32(), c.demand * 3);
    const float rangeOrSame = c.stat == STAT_RANGE ? 0.0f : 6.0f;  // J2 demand 2 in every period
    EXPECT_FLOAT_EQ(r.f32(), rangeOrSame);
    r.at = p.resultsSectionOffset + 16 * 4;
    EXPECT_FLOAT_EQ(r.f32(), c.flow * 19);
    r.at = p.resultsSectionOffset + 16 * 4 + 4 * 20;
    EXPECT_EQ(r.f32(), c.status[0]);
    r.f32();
    r.f32();
    EXPECT_EQ(r.f32(), c.status[1]);
    r.at = r.bytes.size() - 12;
    EXPECT_EQ(r.i32(), 1);
    std::remove(scratch.c_str());
  }
}

// With one period, RANGE gives 0 everywhere and MINIMUM and MAXIMUM the
// period's values.
TEST(OutputFile, SinglePeriodStatistics) {
  for (uint8_t stat : {STAT_RANGE, STAT_MINIMUM, STAT_MAXIMUM}) {
    SCOPED_TRACE(static_cast<int>(stat));
    auto plain = network("single_plain" + std::to_string(stat) + ".out");
    auto pr = network("single" + std::to_string(stat) + ".out");
    ASSERT_EQ(openOutputFile(*plain), 0);
    pr->statisticType = stat;
    ASSERT_EQ(openOutputFile(*pr), 0);
    for (Project* p : {plain.get(), pr.get()}) {
      setPeriod(*p, 1.0);
      ASSERT_EQ(saveOutputPeriod(*p, averageLinkQuality), 0);
      p->reportPeriodCount = 1;
      ASSERT_EQ(writeFinalOutput(*p), 0);
    }
    const std::string scratch = pr->statsScratchName;
    Reader a{closeAndRead(*plain)}, b{closeAndRead(*pr)};
    a.at = b.at = plain->resultsSectionOffset;
    for (int i = 0; i < 4 * 4 + 8 * 5; ++i) {
      float expected = a.f32();
      if (i >= 16 && i < 21) expected = std::fabs(expected);                  // flows
      if (i >= 16 + 20 && i < 16 + 25) expected = expected >= 3.0f ? 3.0f : 2.0f;  // statuses
      if (stat == STAT_RANGE) expected = i >= 36 && i < 41 ? 2.0f : 0.0f;  // no change: closed
      EXPECT_EQ(b.f32(), expected) << i;
    }
    std::remove(scratch.c_str());
  }
}

// A run that saved no reporting period writes no statistics period: the
// results section stays empty and the epilog counts 0 periods.
TEST(OutputFile, StatisticsOverNoPeriodWriteNothing) {
  for (uint8_t stat : {STAT_AVERAGE, STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE}) {
    SCOPED_TRACE(static_cast<int>(stat));
    auto pr = network("noperiod" + std::to_string(stat) + ".out");
    Project& p = *pr;
    p.statisticType = stat;
    ASSERT_EQ(openOutputFile(p), 0);
    const std::string scratch = p.statsScratchName;
    p.reportPeriodCount = 0;
    ASSERT_EQ(writeFinalOutput(p), 0);
    EXPECT_EQ(p.reportPeriodCount, 0);
    Reader r{closeAndRead(p)};
    EXPECT_EQ(r.bytes.size(), static_cast<size_t>(p.resultsSectionOffset) + 28);
    r.at = r.bytes.size() - 12;
    EXPECT_EQ(r.i32(), 0);
    std::remove(scratch.c_str());
  }
}

// The epilog divides by 1 when the duration is 0.
TEST(OutputFile, ZeroDurationEpilog) {
  auto pr = network("zero.out");
  Project& p = *pr;
  p.duration = 0;
  p.qual.massReactedWall = 6.0;
  p.qual.massReactedTank = 3.0;
  ASSERT_EQ(openOutputFile(p), 0);
  setPeriod(p, 1.0);
  ASSERT_EQ(saveOutputPeriod(p, averageLinkQuality), 0);
  p.reportPeriodCount = 1;
  ASSERT_EQ(writeFinalOutput(p), 0);
  Reader r{closeAndRead(p)};
  r.at = r.bytes.size() - 28;
  for (float v : {0.0f, 6.0f, 3.0f, 0.0f}) EXPECT_EQ(r.f32(), v);
}

// A host may read the output file while the project still holds it open:
// the final output leaves nothing in the stream's buffer.
TEST(OutputFile, CompleteOnDiskBeforeClosing) {
  auto pr = network("open.out");
  Project& p = *pr;
  ASSERT_EQ(openOutputFile(p), 0);
  setPeriod(p, 1.0);
  ASSERT_EQ(saveOutputPeriod(p, averageLinkQuality), 0);
  p.reportPeriodCount = 1;
  ASSERT_EQ(writeFinalOutput(p), 0);
  Reader r{testutil::readFile(p.outputFileName)};
  const size_t N = 4, L = 5, T = 2, P = 1;
  ASSERT_EQ(r.bytes.size(), 888 + 36 * N + 52 * L + 8 * T + 28 * P + 16 * N + 32 * L + 28);
  r.at = r.bytes.size() - 4;
  EXPECT_EQ(r.i32(), 516114521);
  closeAndRead(p);
}

TEST(OutputFile, UnopenableFileIs304) {
  auto pr = network("unused.out");
  std::snprintf(pr->outputFileName, kFileNameSize, "%s", "/nonexistent-dir/x.out");
  EXPECT_EQ(openOutputFile(*pr), 304);
  EXPECT_EQ(pr->outputFile, nullptr);
}

}  // namespace

namespace {

// A device that takes no data: the writes come up short.
TEST(OutputFile, FullDeviceIs308) {
  auto pr = minitest::makeProject(400, 1, 400);
  Project& p = *pr;
  for (int k = 1; k <= 400; ++k) {
    p.links[k].fromNode = k;
    p.links[k].toNode = k % 400 + 1;
    p.links[k].length = 100.0;
  }
  p.outputFileMode = 1;
  std::snprintf(p.outputFileName, kFileNameSize, "%s", "/dev/full");
  ASSERT_EQ(openOutputFile(p), 308);
  ASSERT_NE(p.outputFile, nullptr);  // the handle stays open
  p.statsScratchFile = p.outputFile;
  EXPECT_EQ(saveOutputPeriod(p, averageLinkQuality), 308);
  std::fclose(p.outputFile);
}

// Opening again replaces a scratch output file and deletes the statistics
// scratch file of the earlier opening.
TEST(OutputFile, ReopeningDeletesTheEarlierScratchFiles) {
  auto pr = network("unused2.out");
  Project& p = *pr;
  p.outputFileMode = 2;
  p.outputFileName[0] = '\0';
  p.statisticType = STAT_AVERAGE;
  ASSERT_EQ(openOutputFile(p), 0);
  const std::string output = p.outputFileName, stats = p.statsScratchName;
  ASSERT_TRUE(testutil::fileExists(output));
  ASSERT_TRUE(testutil::fileExists(stats));
  ASSERT_EQ(openOutputFile(p), 0);
  EXPECT_FALSE(testutil::fileExists(output));
  EXPECT_FALSE(testutil::fileExists(stats));
  EXPECT_TRUE(testutil::fileExists(p.outputFileName));
  const std::string output2 = p.outputFileName, stats2 = p.statsScratchName;
  closeAndRead(p);
  std::remove(output2.c_str());
  std::remove(stats2.c_str());
}

}  // namespace
