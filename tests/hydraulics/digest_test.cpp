// digest_test.cpp - the hydraulics of the networks of tests/data give the
// bits they gave when hydraulic_digests.txt was recorded. Each case runs a
// network over its duration (dma cut to two hours) with the default solver and
// digests, at every instant, its time, its trial count and relative change,
// and every node's head and demand and every link's flow, status and
// setting as doubles. Variants under the other head-loss formulas send the
// same networks through each formula's branches of the assembly; where the
// file's pipes mean nothing under the formula (a Hazen-Williams C read as
// Manning's n, and hanoi's diameters, which are left for a design to choose,
// of 0.1 micrometre), every pipe is given a roughness and a diameter that do.
//
// A change meant to leave the results as they are (a faster assembly, a
// reordered loop) has to match the digests exactly. To record the digests of
// the current engine instead of checking them, run this test with
// QUELTAH_RECORD_DIGESTS=<file>.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "digest.h"
#include "test_util.h"

namespace {

using queltah::Project;

using testutil::Digest;

struct Case {
  const char* name;
  const char* network;   // in tests/data
  const char* headloss;  // formula the [OPTIONS] are given, or nullptr for the file's
  int hours;             // duration the run is cut to, or 0 for the file's
  float roughness;       // every pipe's roughness and diameter, set after the open,
  float diameter;        // or 0 for the file's
};

const Case kCases[] = {
    {"anytown", "anytown.inp", nullptr, 0, 0, 0},
    {"balerma", "balerma.inp", nullptr, 0, 0, 0},
    {"bwsn1", "bwsn1.inp", nullptr, 0, 0, 0},
    {"bwsn2", "bwsn2.inp", nullptr, 0, 0, 0},
    {"ctown", "ctown.inp", nullptr, 0, 0, 0},
    {"hanoi", "hanoi.inp", nullptr, 0, 0, 0},
    {"ky3", "ky3.inp", nullptr, 0, 0, 0},
    {"ky10", "ky10.inp", nullptr, 0, 0, 0},
    {"ltown", "ltown.inp", nullptr, 0, 0, 0},
    {"micropolis", "micropolis.inp", nullptr, 0, 0, 0},
    {"richmond", "richmond.inp", nullptr, 0, 0, 0},
    {"two-loop", "two-loop.inp", nullptr, 0, 0, 0},
    {"us-style", "us-style.inp", nullptr, 0, 0, 0},
    {"dma", "long/dma.inp", nullptr, 2, 0, 0},
    {"anytown_dw", "anytown.inp", "D-W", 0, 0, 0},
    {"ky3_dw", "ky3.inp", "D-W", 0, 0, 0},
    {"richmond_dw", "richmond.inp", "D-W", 0, 0, 0},
    {"hanoi_cm", "hanoi.inp", "C-M", 0, 0.011f, 1000},
    {"micropolis_hw", "micropolis.inp", "H-W", 0, 0, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The input of a case: the network with its formula and duration set in a
// trailing [OPTIONS] and [TIMES] section (a later line overrides).
std::string inputOf(const Case& c) {
  std::string text = testutil::readFile(testutil::dataPath(c.network));
  std::string extra;
  if (c.headloss != nullptr) extra += std::string("[OPTIONS]\nHEADLOSS ") + c.headloss + "\n";
  if (c.hours > 0) extra += "[TIMES]\nDURATION " + std::to_string(c.hours) + ":00\n";
  if (!extra.empty()) {
    const size_t end = text.rfind("[END]");
    text.insert(end == std::string::npos ? text.size() : end, "\n" + extra);
  }
  return testutil::writeTemp(std::string("digest_") + c.name + ".inp", text);
}

// Runs the case's hydraulics; the digest, or "" (and a failure) if it fails.
std::string runDigest(const Case& c) {
  const std::string input = inputOf(c);
  const int opened = TKopen(input.c_str(), testutil::tempPath(std::string("digest_") + c.name + ".rpt").c_str(), "");
  EXPECT_LE(opened, 100) << c.name;
  Project& pr = queltah::theProject();
  for (int k = 1; opened <= 100 && k <= pr.linkCount; ++k) {
    if (pr.links[k].type > queltah::PIPE) continue;
    if (c.roughness != 0) {
      EXPECT_EQ(TKsetlinkvalue(k, TK_ROUGHNESS, c.roughness), 0) << c.name;
    }
    if (c.diameter != 0) {
      EXPECT_EQ(TKsetlinkvalue(k, TK_DIAMETER, c.diameter), 0) << c.name;
    }
  }
  if (opened > 100 || TKopenH() != 0 || TKinitH(TK_NOSAVE) != 0) {
    TKcloseH();
    TKclose();
    ADD_FAILURE() << c.name << " does not start";
    return "";
  }
  Digest d;
  int step = 0;
  do {
    int t = 0;
    const int code = TKrunH(&t);
    if (code > 100) {
      ADD_FAILURE() << c.name << ": " << code << " at " << t << " s";
      break;
    }
    d.value(t);
    d.value(code);
    d.value(pr.hyd.lastTrials);
    for (int i = 1; i <= pr.nodeCount; ++i) {
      d.value(pr.nodeHead[i]);
      d.value(pr.nodeDemand[i]);
    }
    for (int k = 1; k <= pr.linkCount; ++k) {
      d.value(pr.linkFlow[k]);
      d.value(pr.linkStatus[k]);
      d.value(pr.linkSetting[k]);
    }
    if (TKnextH(&step) > 100) break;
  } while (step > 0);
  TKcloseH();
  TKclose();
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, d.h);
  return text;
}


// Recording writes every case's line to the file, in the order of kCases.
class HydraulicDigests : public testing::TestWithParam<Case> {};

TEST_P(HydraulicDigests, GiveTheRecordedBits) {
  const Case& c = GetParam();
  const std::string digest = runDigest(c);
  if (const char* record = std::getenv("QUELTAH_RECORD_DIGESTS")) {
    std::FILE* out = std::fopen(record, &c == &kCases[0] ? "w" : "a");
    ASSERT_NE(out, nullptr) << record;
    std::fprintf(out, "%s %s\n", c.name, digest.c_str());
    std::fclose(out);
    return;
  }
  const std::map<std::string, std::string> recorded = testutil::recordedDigests("hydraulic_digests.txt");
  const auto it = recorded.find(c.name);
  ASSERT_NE(it, recorded.end()) << c.name << " has no line in hydraulic_digests.txt";
  EXPECT_EQ(digest, it->second) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Networks, HydraulicDigests, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
