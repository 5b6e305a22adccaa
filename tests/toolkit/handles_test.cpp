// Project handles: each thread's current project, the progress callback of
// the current project, and the codes of refused handles.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

int nodeCount() {
  int n = -1;
  return TKgetcount(TK_NODECOUNT, &n) == 0 ? n : -1;
}

// Progress texts received on this thread.
thread_local std::vector<std::string> progressTexts;
void collectProgress(char* text) { progressTexts.emplace_back(text); }

TEST(Projects, EachThreadActsOnItsCurrentProject) {
  // The default project holds two-loop; a second thread's own project holds
  // anytown; a third thread that selects nothing sees the default project.
  ASSERT_EQ(TKopen(testutil::dataPath("two-loop.inp").c_str(), testutil::tempPath("h_default.rpt").c_str(), ""), 0);
  const int twoLoopNodes = nodeCount();
  QTproject* own = nullptr;
  ASSERT_EQ(QTcreateproject(&own), 0);
  ASSERT_NE(own, nullptr);

  int ownNodes = -1, ownAfterDefault = -1, unselectedNodes = -1;
  std::thread worker([&] {
    ASSERT_EQ(nodeCount(), twoLoopNodes);  // nothing selected yet
    ASSERT_EQ(QTuseproject(own), 0);
    EXPECT_EQ(nodeCount(), -1);  // a fresh project has no network
    ASSERT_EQ(TKopen(testutil::dataPath("anytown.inp").c_str(), testutil::tempPath("h_own.rpt").c_str(), ""), 0);
    ownNodes = nodeCount();
  });
  worker.join();
  std::thread other([&] { unselectedNodes = nodeCount(); });
  other.join();
  EXPECT_EQ(unselectedNodes, twoLoopNodes);
  EXPECT_EQ(nodeCount(), twoLoopNodes);
  EXPECT_NE(ownNodes, twoLoopNodes);

  // The project outlives its thread and may move to another one.
  ASSERT_EQ(QTuseproject(own), 0);
  ownAfterDefault = nodeCount();
  EXPECT_EQ(ownAfterDefault, ownNodes);
  EXPECT_NE(&queltah::theProject(), &queltah::defaultProject());
  ASSERT_EQ(QTuseproject(nullptr), 0);
  EXPECT_EQ(&queltah::theProject(), &queltah::defaultProject());
  EXPECT_EQ(nodeCount(), twoLoopNodes);

  EXPECT_EQ(QTdeleteproject(own), 0);
  EXPECT_EQ(TKclose(), 0);
}

TEST(Projects, ProgressCallbackBelongsToTheCurrentProject) {
  const std::string input = testutil::dataPath("anytown.inp");
  // The texts TKquelta sends for a whole analysis.
  progressTexts.clear();
  ASSERT_EQ(TKquelta(input.c_str(), testutil::tempPath("p_quelta.rpt").c_str(), "", collectProgress), 0);
  const std::vector<std::string> fromQuelta = progressTexts;
  ASSERT_FALSE(fromQuelta.empty());

  // The same analysis driven step by step, the callback set beforehand.
  QTproject* withCallback = nullptr;
  QTproject* without = nullptr;
  ASSERT_EQ(QTcreateproject(&withCallback), 0);
  ASSERT_EQ(QTcreateproject(&without), 0);
  ASSERT_EQ(QTuseproject(withCallback), 0);
  ASSERT_EQ(QTsetprogress(collectProgress), 0);
  progressTexts.clear();
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("p_steps.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKsolveQ(), 0);
  ASSERT_EQ(TKreport(), 0);
  ASSERT_EQ(TKclose(), 0);
  EXPECT_EQ(progressTexts, fromQuelta);

  // Neither the other project nor the default one took the callback over.
  progressTexts.clear();
  ASSERT_EQ(QTuseproject(without), 0);
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("p_without.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKclose(), 0);
  ASSERT_EQ(QTuseproject(nullptr), 0);
  ASSERT_EQ(QTsetprogress(nullptr), 0);  // the one TKquelta left
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("p_default.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKclose(), 0);
  EXPECT_TRUE(progressTexts.empty());

  // Removing the callback silences the project again.
  ASSERT_EQ(QTuseproject(withCallback), 0);
  ASSERT_EQ(QTsetprogress(nullptr), 0);
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("p_removed.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKclose(), 0);
  EXPECT_TRUE(progressTexts.empty());
  ASSERT_EQ(QTuseproject(nullptr), 0);
  EXPECT_EQ(QTdeleteproject(withCallback), 0);
  EXPECT_EQ(QTdeleteproject(without), 0);
}

TEST(Projects, RefusedHandlesLeaveTheSelectionAlone) {
  QTproject* live = nullptr;
  QTproject* deleted = nullptr;
  ASSERT_EQ(QTcreateproject(&live), 0);
  ASSERT_EQ(QTcreateproject(&deleted), 0);
  ASSERT_EQ(QTdeleteproject(deleted), 0);
  // A new project never takes a deleted project's handle.
  QTproject* later = nullptr;
  ASSERT_EQ(QTcreateproject(&later), 0);
  EXPECT_NE(later, deleted);
  int onStack = 0;
  QTproject* foreign = reinterpret_cast<QTproject*>(&onStack);

  ASSERT_EQ(QTuseproject(live), 0);
  queltah::Project* const selected = &queltah::theProject();
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  const Case cases[] = {
      {"use a deleted handle", QTuseproject(deleted), QT_ERR_HANDLE},
      {"use a foreign handle", QTuseproject(foreign), QT_ERR_HANDLE},
      {"delete a deleted handle", QTdeleteproject(deleted), QT_ERR_HANDLE},
      {"delete a foreign handle", QTdeleteproject(foreign), QT_ERR_HANDLE},
      {"delete no project", QTdeleteproject(nullptr), QT_ERR_HANDLE},
      {"create into no pointer", QTcreateproject(nullptr), QT_ERR_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  EXPECT_EQ(&queltah::theProject(), selected);

  QTproject* unset = live;
  EXPECT_EQ(QTcreateproject(&unset), 0);
  EXPECT_EQ(QTdeleteproject(unset), 0);
  // Deleting the thread's own current project returns it to the default.
  EXPECT_EQ(QTdeleteproject(live), 0);
  EXPECT_EQ(&queltah::theProject(), &queltah::defaultProject());
  EXPECT_EQ(QTuseproject(live), QT_ERR_HANDLE);
  EXPECT_EQ(QTdeleteproject(later), 0);
}

// Mid-run: hydraulics solved into the scratch hydraulics file, quality open
// with its scratch output file.
void openMidRun(const std::string& report) {
  ASSERT_EQ(TKopen(testutil::dataPath("anytown.inp").c_str(), report.c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKopenQ(), 0);
  ASSERT_EQ(TKinitQ(1), 0);
}

TEST(Projects, DeletingAnOpenProjectClosesItAndRemovesItsScratchFiles) {
  // The same run closed by TKclose, for the report it leaves.
  const std::string closedReport = testutil::tempPath("d_closed.rpt");
  openMidRun(closedReport);
  ASSERT_EQ(TKclose(), 0);

  QTproject* p = nullptr;
  ASSERT_EQ(QTcreateproject(&p), 0);
  ASSERT_EQ(QTuseproject(p), 0);
  const std::string report = testutil::tempPath("d_open.rpt");
  openMidRun(report);
  const queltah::Project& pr = queltah::theProject();
  const std::string hydScratch = pr.hydFileName;
  const std::string outScratch = pr.outputFileName;
  ASSERT_TRUE(testutil::fileExists(hydScratch)) << hydScratch;
  ASSERT_TRUE(testutil::fileExists(outScratch)) << outScratch;
  ASSERT_NE(hydScratch, outScratch);

  ASSERT_EQ(QTdeleteproject(p), 0);
  EXPECT_FALSE(testutil::fileExists(hydScratch));
  EXPECT_FALSE(testutil::fileExists(outScratch));
  // The report was closed as TKclose closes it, closing line and all.
  const std::string deleted = testutil::readFile(report), closed = testutil::readFile(closedReport);
  EXPECT_EQ(testutil::readLines(report).size(), testutil::readLines(closedReport).size());
  EXPECT_EQ(projects_test::withoutDateLines(deleted), projects_test::withoutDateLines(closed));
  EXPECT_EQ(&queltah::theProject(), &queltah::defaultProject());
}

TEST(Projects, AProjectAnotherThreadHasSelectedIsNotDeletedNorSelected) {
  QTproject* p = nullptr;
  ASSERT_EQ(QTcreateproject(&p), 0);
  std::promise<void> selected, release;
  std::thread holder([&] {
    ASSERT_EQ(QTuseproject(p), 0);
    ASSERT_EQ(TKopen(testutil::dataPath("two-loop.inp").c_str(), testutil::tempPath("u_held.rpt").c_str(), ""), 0);
    const int nodes = nodeCount();
    selected.set_value();
    release.get_future().wait();
    // Still intact after the refused deletion.
    EXPECT_EQ(nodeCount(), nodes);
    EXPECT_LE(TKsolveH(), 6);
  });
  selected.get_future().wait();
  EXPECT_EQ(QTdeleteproject(p), QT_ERR_INUSE);
  // Nor made a second thread's current project: this thread stays on its own.
  EXPECT_EQ(QTuseproject(p), QT_ERR_INUSE);
  EXPECT_EQ(&queltah::theProject(), &queltah::defaultProject());
  release.set_value();
  holder.join();
  // Free again once the holder has ended, and selecting it twice on one
  // thread is no conflict.
  ASSERT_EQ(QTuseproject(p), 0);
  EXPECT_EQ(QTuseproject(p), 0);
  EXPECT_GT(nodeCount(), 0);
  ASSERT_EQ(QTuseproject(nullptr), 0);
  // The selection ended with the thread.
  EXPECT_EQ(QTdeleteproject(p), 0);
}

}  // namespace
