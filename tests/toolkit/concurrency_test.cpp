// Projects side by side: whole analyses on eight threads at once, and one
// thread switching between two projects step by step, give what the same
// analyses give one after another on the process-wide project.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
