// Copies of an open project (QTcopyproject): a copy runs as the project it
// was copied from, the two are independent, and a refused copy leaves
// nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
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

// What a host keeps of an analysis of the current project from where it
// stands to its close.
struct Outcome {
  std::vector<int> codes;
  std::string report, output, saved;
  bool operator==(const Outcome& o) const {
    return codes == o.codes && report == o.report && output == o.output && saved == o.saved;
  }
};

struct Names {
  std::string report, output, saved;
  explicit Names(const std::string& tag)
      : report(testutil::tempPath(tag + ".rpt")),
        output(testutil::tempPath(tag + ".out")),
        saved(testutil::tempPath(tag + ".inp")) {}
};

Outcome runToClose(const Names& names) {
  Outcome run;
  run.codes = {TKsolveH(), TKsolveQ(), TKreport(), TKsaveinpfile(names.saved.c_str()), TKclose()};
  run.report = projects_test::withoutDateLines(testutil::readFile(names.report));
  run.output = testutil::readFile(names.output);
  run.saved = testutil::readFile(names.saved);
  return run;
}

// The host's changes made before a copy: water age, a demand, a roughness,
// and a new junction on a new pipe (with coordinates, so that the saved
// network writes them from the records).
void edit() {
  int type = 0, trace = 0;
  ASSERT_EQ(TKgetqualtype(&type, &trace), 0);
  if (type == TK_NONE) ASSERT_EQ(TKsetqualtype(TK_AGE, "", "", ""), 0);
  float demand = 0.0f;
  ASSERT_EQ(TKgetnodevalue(1, TK_BASEDEMAND, &demand), 0);
  ASSERT_EQ(TKsetnodevalue(1, TK_BASEDEMAND, demand * 1.5f + 1.0f), 0);
  ASSERT_EQ(TKsetlinkvalue(1, TK_ROUGHNESS, 90.0f), 0);
  char first[TK_MAXID + 1] = {};
  ASSERT_EQ(TKgetnodeid(1, first), 0);
  int node = 0, link = 0;
  ASSERT_EQ(QTaddnode("copyJ", TK_JUNCTION, &node), 0);
  ASSERT_EQ(TKsetnodevalue(node, TK_ELEVATION, 10.0f), 0);
  ASSERT_EQ(QTsetcoord(node, 1.0, 2.0), 0);
  ASSERT_EQ(QTaddlink("copyP", TK_PIPE, first, "copyJ", &link), 0);
}

void openEdited(const std::string& network, const Names& names) {
  ASSERT_EQ(TKopen(testutil::dataPath(network).c_str(), names.report.c_str(), names.output.c_str()), 0);
  edit();
}

QTproject* created() {
  QTproject* p = nullptr;
  EXPECT_EQ(QTcreateproject(&p), 0);
  return p;
}

class CopyProject : public testing::TestWithParam<const char*> {};

TEST_P(CopyProject, RunsAsAFreshOpenAndLeavesTheOriginalAlone) {
  const std::string network = GetParam();
  const std::string tag = std::string("copy_") + network;
  QTproject* fresh = created();
  ASSERT_EQ(QTuseproject(fresh), 0);
  const Names freshNames(tag + "_fresh");
  openEdited(network, freshNames);
  const Outcome expected = runToClose(freshNames);
  ASSERT_EQ(expected.codes, std::vector<int>(5, 0));

  // A copy made right after the edits runs to the same bits, report and
  // saved network included.
  QTproject* source = created();
  ASSERT_EQ(QTuseproject(source), 0);
  const Names sourceNames(tag + "_source");
  openEdited(network, sourceNames);
  const Names copyNames(tag + "_copy");
  QTproject* copy = nullptr;
  ASSERT_EQ(QTcopyproject(source, copyNames.report.c_str(), copyNames.output.c_str(), &copy), 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(QTuseproject(copy), 0);
  EXPECT_EQ(runToClose(copyNames), expected);

  // A second copy changed further (a node added, a demand raised) runs
  // otherwise, and leaves the source as it was.
  const Names changedNames(tag + "_changed");
  QTproject* changed = nullptr;
  ASSERT_EQ(QTcopyproject(source, changedNames.report.c_str(), changedNames.output.c_str(), &changed), 0);
  ASSERT_EQ(QTuseproject(changed), 0);
  int added = 0;
  ASSERT_EQ(QTaddnode("onlyInCopy", TK_JUNCTION, &added), 0);
  ASSERT_EQ(TKsetnodevalue(1, TK_BASEDEMAND, 50.0f), 0);
  ASSERT_EQ(TKsetlinkvalue(1, TK_ROUGHNESS, 60.0f), 0);
  const Outcome other = runToClose(changedNames);
  EXPECT_NE(other.output, expected.output);
  ASSERT_EQ(QTuseproject(source), 0);
  int index = 0;
  EXPECT_EQ(TKgetnodeindex("onlyInCopy", &index), TK_ERR_UNDEF_NODE);

  // The source, run now, still gives what a fresh open gives; a copy made
  // after its run, while its scratch hydraulics file stays open, runs alike
  // and deletes none of the source's files.
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKsolveQ(), 0);
  const std::string sourceHydraulics = queltah::theProject().hydFileName;
  const Names afterNames(tag + "_after");
  QTproject* after = nullptr;
  ASSERT_EQ(QTcopyproject(source, afterNames.report.c_str(), afterNames.output.c_str(), &after), 0);
  ASSERT_EQ(QTuseproject(after), 0);
  EXPECT_EQ(runToClose(afterNames), expected);
  EXPECT_TRUE(testutil::fileExists(sourceHydraulics));
  ASSERT_EQ(QTuseproject(source), 0);
  // (Its report holds both of its runs.)
  const Outcome second = runToClose(sourceNames);
  EXPECT_EQ(second.codes, expected.codes);
  EXPECT_EQ(second.output, expected.output);
  EXPECT_EQ(second.saved, expected.saved);

  // A copy's ID index is its own: it finds every ID where the copy's tables
  // hold it, also once the source renames them.
  ASSERT_EQ(QTuseproject(fresh), 0);
  openEdited(network, freshNames);
  QTproject* renamed = nullptr;
  ASSERT_EQ(QTcopyproject(fresh, changedNames.report.c_str(), "", &renamed), 0);
  std::vector<std::string> ids;
  for (int i = 1;; ++i) {
    char id[TK_MAXID + 1] = {};
    if (TKgetnodeid(i, id) != 0) break;
    ids.push_back(id);
    ASSERT_EQ(QTsetnodeid(i, ("renamed" + std::to_string(i)).c_str()), 0);
  }
  ASSERT_EQ(QTuseproject(renamed), 0);
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(TKgetnodeindex(ids[i].c_str(), &index), 0) << ids[i];
    EXPECT_EQ(index, static_cast<int>(i + 1)) << ids[i];
  }
  EXPECT_EQ(TKgetnodeindex("renamed1", &index), TK_ERR_UNDEF_NODE);

  ASSERT_EQ(QTuseproject(nullptr), 0);
  for (QTproject* p : {fresh, source, copy, changed, after, renamed}) EXPECT_EQ(QTdeleteproject(p), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, CopyProject, testing::Values("anytown.inp", "bwsn1.inp", "ky3.inp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(CopyProject, RefusalsGiveNamedCodesAndNoHandle) {
  const std::string input = testutil::writeTemp("copy_refused.inp", testutil::readFile(testutil::dataPath("two-loop.inp")));
  const std::string report = testutil::tempPath("copy_refused.rpt");
  QTproject* source = created();
  QTproject* empty = created();
  QTproject* deleted = created();
  ASSERT_EQ(QTdeleteproject(deleted), 0);
  ASSERT_EQ(QTuseproject(source), 0);
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  const std::string own = testutil::tempPath("copy_own.rpt");
  const std::string missingFolder = testutil::tempPath("no-such-folder/copy.rpt");

  struct Case {
    const char* what;
    QTproject* from;
    std::string report, output;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no project", nullptr, own, "", QT_ERR_HANDLE},
      {"a deleted project", deleted, own, "", QT_ERR_HANDLE},
      {"a project without a network", empty, own, "", TK_ERR_NO_NETWORK},
      {"the report named as the output", source, own, own, TK_ERR_SAME_FILES},
      {"the report named as the input", source, input, "", TK_ERR_SAME_FILES},
      {"a report in a missing folder", source, missingFolder, "", TK_ERR_OPEN_REPORT},
  };
  for (const Case& c : cases) {
    QTproject* copy = source;
    EXPECT_EQ(QTcopyproject(c.from, c.report.c_str(), c.output.c_str(), &copy), c.expected) << c.what;
    EXPECT_EQ(copy, nullptr) << c.what;
  }
  EXPECT_EQ(QTcopyproject(source, own.c_str(), "", nullptr), QT_ERR_ARGUMENT);

  // The input gone since the open: it cannot be opened again for the copy.
  ASSERT_EQ(std::remove(input.c_str()), 0);
  QTproject* copy = source;
  EXPECT_EQ(QTcopyproject(source, own.c_str(), "", &copy), TK_ERR_OPEN_INPUT);
  EXPECT_EQ(copy, nullptr);
  // The source is still open and whole.
  EXPECT_NE(&queltah::theProject(), &queltah::defaultProject());
  EXPECT_LE(TKsolveH(), 6);

  // Another thread's current project is not read while it works on it.
  // This thread lets it go first, and the holder says whether it took it,
  // so a refusal fails the test instead of leaving it waiting.
  ASSERT_EQ(QTuseproject(nullptr), 0);
  std::promise<int> held;
  std::promise<void> release;
  std::thread holder([&] {
    held.set_value(QTuseproject(source));
    release.get_future().wait();
  });
  EXPECT_EQ(held.get_future().get(), 0);
  EXPECT_EQ(QTcopyproject(source, own.c_str(), "", &copy), QT_ERR_INUSE);
  EXPECT_EQ(copy, nullptr);
  release.set_value();
  holder.join();
  for (QTproject* p : {source, empty}) EXPECT_EQ(QTdeleteproject(p), 0);
}

}  // namespace
