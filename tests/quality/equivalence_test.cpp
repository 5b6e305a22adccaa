// equivalence_test.cpp - the quality engine gives the same bits as the
// engine it replaced. Each case runs a network of tests/data under one
// quality type with every tank under one mixing model, and digests the
// node qualities, link qualities and tank volumes and qualities as doubles
// at the start of every hydraulic period, and the mass totals at the end.
// quality_digests.txt holds the digests that the replaced engine produced
// (see its header); a faster engine has to match them exactly.
//
// To record the digests of the current engine instead of checking them,
// run this test with QUELTAH_RECORD_DIGESTS=<file>.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "network/project.h"
#include "quality/quality.h"
#include "queltah.h"
#include "digest.h"
#include "test_util.h"

namespace {

using queltah::Project;

using testutil::Digest;

struct Case {
  const char* network;
  int minutes;    // duration the network is cut (or extended) to
  int qualStep;   // seconds
  int qualType;   // TK_CHEM, TK_AGE or TK_TRACE
  int mixModel;   // 0 MIXED, 1 2COMP, 2 FIFO, 3 LIFO for every tank
  const char* tag = "";  // added to the network's name, for a second duration
};

std::string caseName(const Case& c) {
  static const char* types[] = {"none", "chem", "age", "trace"};
  static const char* mixes[] = {"mixed", "2comp", "fifo", "lifo"};
  std::string net = c.network;
  net = net.substr(net.rfind('/') + 1);
  net = net.substr(0, net.find('.'));
  return net + c.tag + "_" + types[c.qualType] + "_" + mixes[c.mixModel];
}

// Reactions in every pipe and tank, reservoirs at 1, and one source of
// each kind, so that every branch of the chemistry is exercised.
void setUpChemistry(Project& pr) {
  ASSERT_EQ(TKsetqualtype(TK_CHEM, "Chlorine", "mg/L", ""), 0);
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (pr.links[k].type > queltah::PIPE) continue;
    ASSERT_EQ(TKsetlinkvalue(k, TK_KBULK, -0.5f), 0);
    ASSERT_EQ(TKsetlinkvalue(k, TK_KWALL, -0.2f), 0);
  }
  std::vector<int> junctions;
  for (int i = 1; i <= pr.nodeCount; ++i) {
    int type = 0;
    ASSERT_EQ(TKgetnodetype(i, &type), 0);
    if (type == TK_RESERVOIR) {
      ASSERT_EQ(TKsetnodevalue(i, TK_INITQUAL, 1.0f), 0);
    } else if (type == TK_TANK) {
      ASSERT_EQ(TKsetnodevalue(i, TK_TANK_KBULK, -0.3f), 0);
    } else {
      junctions.push_back(i);
    }
  }
  // CONCEN, MASS, SETPOINT and FLOWPACED sources spread over the junctions.
  for (int s = 0; s < 4; ++s) {
    const int node = junctions[(2 * s + 1) * junctions.size() / 8];
    ASSERT_EQ(TKsetnodevalue(node, TK_SOURCEQUAL, 0.5f + s), 0);
    ASSERT_EQ(TKsetnodevalue(node, TK_SOURCETYPE, static_cast<float>(s)), 0);
  }
}

// Runs the case and returns its digest.
uint64_t runCase(const Case& c, const std::string& hydFile) {
  const std::string name = caseName(c);
  EXPECT_EQ(TKopen(testutil::dataPath(c.network).c_str(), testutil::tempPath(name + ".rpt").c_str(), ""),
            0);
  Project& pr = queltah::theProject();
  EXPECT_EQ(TKsettimeparam(TK_DURATION, c.minutes * 60), 0);
  EXPECT_EQ(TKsettimeparam(TK_QUALSTEP, c.qualStep), 0);
  if (c.qualType == TK_CHEM) {
    setUpChemistry(pr);
  } else {
    int trace = 0;
    for (int i = 1; i <= pr.nodeCount && trace == 0; ++i) {
      int type = 0;
      TKgetnodetype(i, &type);
      if (type == TK_RESERVOIR) trace = i;
    }
    char id[TK_MAXID + 1] = "";
    TKgetnodeid(trace, id);
    EXPECT_EQ(TKsetqualtype(c.qualType, "", "", id), 0);
  }
  for (int i = 1; i <= pr.nodeCount; ++i) {
    int type = 0;
    TKgetnodetype(i, &type);
    if (type != TK_TANK) continue;
    EXPECT_EQ(TKsetnodevalue(i, TK_MIXMODEL, static_cast<float>(c.mixModel)), 0);
    EXPECT_EQ(TKsetnodevalue(i, TK_MIXFRACTION, 0.3f), 0);
  }
  // Hydraulics are solved once per network and duration, then replayed.
  if (testutil::fileExists(hydFile)) {
    EXPECT_EQ(TKusehydfile(hydFile.c_str()), 0);
  } else {
    EXPECT_LE(TKsolveH(), 100);
    EXPECT_EQ(TKsavehydfile(hydFile.c_str()), 0);
  }
  EXPECT_EQ(TKopenQ(), 0);
  EXPECT_EQ(TKinitQ(0), 0);
  Digest d;
  int tstep = 0;
  do {
    int t = 0;
    if (TKrunQ(&t) > 100) {
      ADD_FAILURE() << name << ": the quality run failed";
      break;
    }
    for (int i = 1; i <= pr.nodeCount; ++i) d.value(pr.nodeQuality[i]);
    for (int k = 1; k <= pr.linkCount; ++k) d.value(queltah::averageLinkQuality(pr, k));
    for (int i = 1; i <= pr.tankCount; ++i) {
      d.value(pr.tanks[i].volume);
      d.value(pr.tanks[i].quality);
    }
    if (TKnextQ(&tstep) > 100) {
      ADD_FAILURE() << name << ": the quality run failed";
      break;
    }
  } while (tstep > 0);
  d.value(pr.qual.massReactedBulk);
  d.value(pr.qual.massReactedWall);
  d.value(pr.qual.massReactedTank);
  d.value(pr.qual.massFromSources);
  EXPECT_EQ(TKcloseQ(), 0);
  TKclose();
  return d.h;
}


struct NetworkCase {
  const char* network;
  int minutes, qualStep;
  const char* tag = "";
  std::vector<int> types = {TK_CHEM, TK_AGE, TK_TRACE};
};

// Small networks with tanks, a day at a one-minute quality step; the DMA
// network into its burst of one-second hydraulic periods (from 2:00 on),
// and its water age through the burst of the third hour and on to 6:00,
// where links hold dozens of segments.
const NetworkCase kNetworks[] = {{"bwsn1.inp", 1440, 60},
                                 {"ky3.inp", 1440, 60},
                                 {"ctown.inp", 1440, 60},
                                 {"richmond.inp", 1440, 60},
                                 {"long/dma.inp", 125, 60},
#if !defined(__SANITIZE_ADDRESS__)
                                 // The unoptimised sanitizer build takes about ten minutes
                                 // here; its dma row above runs the same code to 2:05.
                                 {"long/dma.inp", 360, 60, "6h", {TK_AGE}},
#endif
};

class QualityEquivalence : public ::testing::TestWithParam<NetworkCase> {};

// Every quality type under every tank mixing model.
TEST_P(QualityEquivalence, SameBitsAsTheReplacedEngine) {
  const NetworkCase& n = GetParam();
  const char* record = std::getenv("QUELTAH_RECORD_DIGESTS");
  const std::map<std::string, std::string> expected = testutil::recordedDigests("quality_digests.txt");
  if (record == nullptr) {
    ASSERT_FALSE(expected.empty()) << "no recorded digests";
  }
  std::ostringstream recorded;
  const std::string hydFile = testutil::tempPath(caseName({n.network, 0, 0, 0, 0, n.tag}) + ".hyd");
  for (int type : n.types) {
    for (int mix = 0; mix < 4; ++mix) {
      const Case c{n.network, n.minutes, n.qualStep, type, mix, n.tag};
      const std::string name = caseName(c);
      char digest[17];
      std::snprintf(digest, sizeof digest, "%016" PRIx64, runCase(c, hydFile));
      recorded << name << " " << digest << "\n";
      if (record == nullptr) {
        auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << name << " has no recorded digest";
        EXPECT_EQ(digest, it->second) << name;
      }
    }
  }
  if (record != nullptr) std::ofstream(record, std::ios::app) << recorded.str();
  std::remove(hydFile.c_str());
}

std::string networkName(const ::testing::TestParamInfo<NetworkCase>& p) {
  const std::string name = caseName({p.param.network, 0, 0, 0, 0, p.param.tag});
  return name.substr(0, name.find('_'));
}

INSTANTIATE_TEST_SUITE_P(Networks, QualityEquivalence, ::testing::ValuesIn(kNetworks), networkName);

}  // namespace
