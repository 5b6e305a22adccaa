// Projects side by side: whole analyses on eight threads at once, and one
// thread switching between two projects step by step, give what the same
// analyses give one after another on the process-wide project.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/netgen.h"
#include "analysis.h"
#include "queltah_projects.h"

namespace {

using projects_test::Analysis;
using projects_test::Outcome;

// The analyses one after another on the process-wide project.
std::vector<Outcome> oneAfterAnother(const std::vector<std::string>& networks, int ordering = QT_ORDER_LITERAL) {
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < networks.size(); ++i) {
    Analysis a(networks[i], "seq" + std::to_string(i), ordering);
    a.runToEnd();
    outcomes.push_back(a.outcome());
  }
  return outcomes;
}

// The analyses at once, each on a thread and a project of its own; the
// threads start together.
std::vector<Outcome> sideBySide(const std::vector<std::string>& networks, int ordering) {
  std::vector<Outcome> outcomes(networks.size());
  std::vector<int> codes(networks.size() * 4, -1);
  std::mutex mutex;
  std::condition_variable ready;
  size_t waiting = 0;
  std::vector<std::thread> threads;
  for (size_t i = 0; i < networks.size(); ++i) {
    threads.emplace_back([&, i] {
      QTproject* p = nullptr;
      codes[4 * i] = QTcreateproject(&p);
      codes[4 * i + 1] = QTuseproject(p);
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (++waiting == networks.size()) ready.notify_all();
        ready.wait(lock, [&] { return waiting == networks.size(); });
      }
      Analysis a(networks[i], "par" + std::to_string(i), ordering);
      a.runToEnd();
      outcomes[i] = a.outcome();
      codes[4 * i + 2] = QTuseproject(nullptr);
      codes[4 * i + 3] = QTdeleteproject(p);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(codes, std::vector<int>(codes.size(), 0));
  return outcomes;
}

// A reference worth comparing with: the run got to its end and wrote every file.
void expectWholeRun(const Outcome& o, const std::string& network) {
  EXPECT_FALSE(o.values.empty()) << network;
  EXPECT_FALSE(o.report.empty()) << network;
  EXPECT_FALSE(o.output.empty()) << network;
  EXPECT_FALSE(o.saved.empty()) << network;
  for (int code : o.codes) EXPECT_LE(code, 100) << network;
}

void expectSameOutcomes(const std::vector<std::string>& networks, int ordering = QT_ORDER_LITERAL) {
  const std::vector<Outcome> reference = oneAfterAnother(networks, ordering);
  const std::vector<Outcome> concurrent = sideBySide(networks, ordering);
  ASSERT_EQ(concurrent.size(), reference.size());
  for (size_t i = 0; i < networks.size(); ++i) {
    expectWholeRun(reference[i], networks[i]);
    EXPECT_EQ(concurrent[i].codes, reference[i].codes) << networks[i];
    EXPECT_EQ(concurrent[i].times, reference[i].times) << networks[i];
    EXPECT_TRUE(concurrent[i].values == reference[i].values) << networks[i];
    EXPECT_TRUE(concurrent[i].report == reference[i].report) << networks[i];
    EXPECT_TRUE(concurrent[i].output == reference[i].output) << networks[i];
    EXPECT_TRUE(concurrent[i].saved == reference[i].saved) << networks[i];
  }
}

const std::vector<std::string> kEightNetworks = {"two-loop.inp", "hanoi.inp", "anytown.inp", "bwsn1.inp",
                                                  "ky3.inp",      "ctown.inp", "richmond.inp", "ky10.inp"};

TEST(ProjectsConcurrency, EightNetworksOnEightThreadsMatchTheRunsOneAfterAnother) {
  expectSameOutcomes(kEightNetworks);
}

TEST(ProjectsConcurrency, OneNetworkOnEightThreadsMatchesTheRunsOneAfterAnother) {
  expectSameOutcomes(std::vector<std::string>(8, "richmond.inp"));
}

// The large-network solver keeps its ordering, factor and worker threads in
// the project too.
TEST(ProjectsConcurrency, EightNetworksOnTheLargeNetworkPathMatchTheRunsOneAfterAnother) {
  if (QTsetordering(QT_ORDER_LARGE) != 0) GTEST_SKIP() << "built without the large-network solver";
  ASSERT_EQ(QTsetordering(QT_ORDER_LITERAL), 0);
  expectSameOutcomes(kEightNetworks, QT_ORDER_LARGE);
}

// Two hours of a generated grid on the large path, on four threads, on the
// calling thread's project; under pressure-driven analysis with emitters at
// every third junction if `pda`. The codes, then the heads of each instant
// as bit patterns.
std::vector<uint32_t> largeGridRun(const std::string& input, bool pda, const std::string& tag) {
  std::vector<uint32_t> kept;
  const auto keep = [&](int code) {
    kept.push_back(static_cast<uint32_t>(code));
    return code;
  };
  keep(QTsetordering(QT_ORDER_LARGE));
  keep(QTsetthreads(4));
  if (keep(TKopen(input.c_str(), testutil::tempPath(tag + ".rpt").c_str(), "")) > 100) return kept;
  keep(TKsettimeparam(TK_DURATION, 2 * 3600));
  int nodes = 0, used = -1;
  TKgetcount(TK_NODECOUNT, &nodes);
  if (pda) {
    keep(TKsetoption(QT_DEMANDMODEL, QT_PDA));
    keep(TKsetoption(QT_REQPRESSURE, 40.0));
    for (int i = 3; i <= nodes; i += 3) {
      int type = -1;
      TKgetnodetype(i, &type);
      if (type == TK_JUNCTION) keep(TKsetnodevalue(i, TK_EMITTER, 0.5f));
    }
  }
  keep(TKopenH());
  keep(QTgetorderingused(&used));
  EXPECT_EQ(used, QT_ORDER_LARGE) << tag;
  keep(TKinitH(0));
  int step = 0;
  do {
    int t = 0;
    if (keep(TKrunH(&t)) > 100) break;
    for (int i = 1; i <= nodes; ++i) {
      float head = 0.0f;
      TKgetnodevalue(i, TK_HEAD, &head);
      uint32_t bits = 0;
      std::memcpy(&bits, &head, sizeof bits);
      kept.push_back(bits);
    }
    if (keep(TKnextH(&step)) > 100) break;
  } while (step > 0);
  keep(TKcloseH());
  keep(TKclose());
  keep(QTsetordering(QT_ORDER_LITERAL));
  return kept;
}

// Two projects on the large path at once, each running a trial's loops,
// its factorisation and its substitutions on four threads of the one pool
// of workers the process keeps (the network is big enough for all three),
// one of them with pressure-driven demands and emitters: each gets the
// bits it gets alone.
TEST(ProjectsConcurrency, TwoLargeNetworksShareTheWorkerPool) {
  if (QTsetordering(QT_ORDER_LARGE) != 0) GTEST_SKIP() << "built without the large-network solver";
  ASSERT_EQ(QTsetordering(QT_ORDER_LITERAL), 0);
  netgen::Options opt;
  opt.junctions = 20000;
  const std::string input = testutil::tempPath("pool_grid.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  const std::vector<uint32_t> alone[2] = {largeGridRun(input, false, "pool0"), largeGridRun(input, true, "pool1")};
  std::vector<uint32_t> together[2];
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      QTproject* p = nullptr;
      if (QTcreateproject(&p) != 0 || QTuseproject(p) != 0) return;
      together[k] = largeGridRun(input, k == 1, "pool" + std::to_string(k + 2));
      QTuseproject(nullptr);
      QTdeleteproject(p);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_GT(alone[k].size(), 3u * 20000) << "three instants solved";
    EXPECT_TRUE(together[k] == alone[k]) << k;
  }
}

TEST(ProjectsConcurrency, OneThreadSwitchingBetweenTwoProjectsStepByStep) {
  const std::vector<std::string> networks = {"anytown.inp", "bwsn1.inp"};
  const std::vector<Outcome> reference = oneAfterAnother(networks);

  QTproject* p[2] = {nullptr, nullptr};
  ASSERT_EQ(QTcreateproject(&p[0]), 0);
  ASSERT_EQ(QTcreateproject(&p[1]), 0);
  Analysis a[2] = {Analysis(networks[0], "sw0"), Analysis(networks[1], "sw1")};
  int switches = 0;
  while (!a[0].done() || !a[1].done()) {
    for (int k = 0; k < 2; ++k) {
      if (a[k].done()) continue;
      ASSERT_EQ(QTuseproject(p[k]), 0);
      a[k].step();
      ++switches;
    }
  }
  ASSERT_EQ(QTuseproject(nullptr), 0);
  EXPECT_GT(switches, 20);  // the two runs really interleaved, period by period
  for (int k = 0; k < 2; ++k) {
    expectWholeRun(reference[k], networks[k]);
    EXPECT_TRUE(a[k].outcome() == reference[k]) << networks[k];
    EXPECT_EQ(QTdeleteproject(p[k]), 0);
  }
}

}  // namespace
