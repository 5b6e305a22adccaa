// Editing the network: a table of edits on real networks, each checked
// against the network before it (what the edit should change and nothing
// else, references followed by ID), then run, saved, reopened and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "network_snapshot.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

using namespace edit_test;

namespace {

// Opens on the current project, with the report in the temporary folder and no output file named.
// The code of TKopen goes back unchecked, so the caller has to test it.
int openData(const std::string& name) {
  const std::string report = testutil::tempPath(name + ".rpt");
  return TKopen(testutil::dataPath(name).c_str(), report.c_str(), "");
}

// Indices count from 1, so 0 can stand for an ID that is not found. The edits use this both to
// reach an element and to show that an old ID is gone.
int nodeIndex(const char* id) {
  int i = 0;
  return TKgetnodeindex(id, &i) == 0 ? i : 0;
}

int linkIndex(const char* id) {
  int k = 0;
  return TKgetlinkindex(id, &k) == 0 ? k : 0;
}

// A network ID of the given node type (the first one).
std::string firstNodeOfType(int type) {
  // Gives an empty string when no node has the type. An ID is returned rather than an index
  // because adding or deleting nodes can move the indices.
  int n = 0;
  TKgetcount(TK_NODECOUNT, &n);
  for (int i = 1; i <= n; ++i) {
    int t = -1;
    TKgetnodetype(i, &t);
    if (t == type) return nodeId(i);
  }
  return "";
}

// Keys of `after` that `before` lacks, and of `before` that `after` lacks.
std::vector<std::string> added(const Snapshot& before, const Snapshot& after) {
  // Looks at keys only. A value that changed under a key both snapshots hold is caught by the loop
  // over `before` in the test.
  std::vector<std::string> keys;
  for (const auto& entry : after)
    if (before.count(entry.first) == 0) keys.push_back(entry.first);
  return keys;
}

// Declared ahead of the struct so that PrintTo is known wherever Edit is complete. GoogleTest
// finds it by argument-dependent lookup and prints the name instead of the raw bytes of the
// struct.
struct Edit;
void PrintTo(const Edit& e, std::ostream* os);

// One row of the table. The name becomes the test's suffix and the stem of its saved files, so it
// must be unique and hold only letters, digits and underscores. `apply` runs with the network
// already open.
struct Edit {
  const char* name;
  const char* network;
  // Makes the edit; returns the expected difference as keys added and
  // removed (prefixes of the snapshot keys).
  std::function<void(std::vector<std::string>& plus, std::vector<std::string>& minus)> apply;
};

void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

// An empty list matches nothing, so an edit that leaves `plus` or `minus` empty allows no such
// change. A prefix ending in a space names one ID exactly: "L NEWP1 " does not match a key for
// NEWP10.
bool startsWithAny(const std::string& key, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (key.compare(0, p.size(), p) == 0) return true;
  return false;
}

// The controls shift their numbers when one is deleted: compare them
// without the number.
Snapshot withoutControlNumbers(const Snapshot& s) {
  Snapshot out;
  for (const auto& [key, v] : s) {
    if (key.rfind("C ", 0) == 0) {
      // For "C 3 P1 x" the rest is "3 P1 x"; cutting past its first space leaves "P1 x", and the
      // key becomes "C P1 x". The link's ID then directly follows the "C ", which
      // DeleteControlledLink relies on in its prefix.
      std::string rest = key.substr(2);
      rest = rest.substr(rest.find(' ') + 1);
      std::string k = "C " + rest;
      while (out.count(k)) k += "'";
      // Controls alike but for their number would share a key, so the later ones get apostrophes
      // and none is lost. The mark goes at the end, where it does not disturb prefix matching.
      out[k] = v;
    } else if (key.rfind("R ", 0) == 0) {
      std::string rest = key.substr(2);
      out["R " + rest.substr(rest.find(' ') + 1)] = v;
    } else {
      out[key] = v;
    }
  }
  return out;
}

// Built once, on the first call, when the tests are instantiated and no network is open yet.
// Whatever depends on the network must therefore stay inside the lambdas, which run later from the
// test body. An ASSERT in a lambda leaves only that lambda.
const std::vector<Edit>& edits() {
  static const std::vector<Edit> table = {
      {"ParallelMain", "anytown.inp",
       [](auto& plus, auto&) {
         // A new junction between two existing nodes: storage nodes move up.
         int j = 0, p1 = 0, p2 = 0;
         const std::string reservoir = firstNodeOfType(TK_RESERVOIR);
         // The index is taken before the junction is added, to be compared with the one after it;
         // the ID is what stays the same.
         const int reservoirBefore = nodeIndex(reservoir.c_str());
         ASSERT_GT(reservoirBefore, 0);
         ASSERT_EQ(QTaddnode("NEWJ", TK_JUNCTION, &j), 0);
         EXPECT_EQ(nodeIndex(reservoir.c_str()), reservoirBefore + 1);
         ASSERT_EQ(TKsetnodevalue(j, TK_ELEVATION, 60.0f), 0);
         ASSERT_EQ(TKsetnodevalue(j, TK_BASEDEMAND, 150.0f), 0);
         ASSERT_EQ(QTaddlink("NEWP1", TK_PIPE, nodeId(1).c_str(), "NEWJ", &p1), 0);
         ASSERT_EQ(QTaddlink("NEWP2", TK_PIPE, "NEWJ", nodeId(2).c_str(), &p2), 0);
         ASSERT_EQ(TKsetlinkvalue(p1, TK_DIAMETER, 16.0f), 0);
         ASSERT_EQ(TKsetlinkvalue(p2, TK_LENGTH, 2500.0f), 0);
         EXPECT_EQ(linkIndex("NEWP2"), p2);
         plus = {"N NEWJ ", "L NEWP1 ", "L NEWP2 "};
       }},
      {"StorageAndValves", "ctown.inp",
       [](auto& plus, auto&) {
         // Every kind of element appended, next to the controls of a real
         // network that name tanks (which a new junction renumbers).
         int i = 0, k = 0;
         // `i` and `k` are overwritten by each call that adds an element, so the settings of an
         // element must come before the next one of its kind is added.
         ASSERT_EQ(QTaddnode("NEWJ", TK_JUNCTION, &i), 0);
         ASSERT_EQ(QTaddnode("NEWR", TK_RESERVOIR, &i), 0);
         ASSERT_EQ(TKsetnodevalue(i, TK_ELEVATION, 90.0f), 0);
         ASSERT_EQ(QTaddnode("NEWT", TK_TANK, &i), 0);
         ASSERT_EQ(TKsetnodevalue(i, TK_ELEVATION, 50.0f), 0);
         // The maximum of 6 goes in before the level of 3, so the level already lies under its
         // maximum when it is set.
         ASSERT_EQ(TKsetnodevalue(i, TK_MAXLEVEL, 6.0f), 0);
         ASSERT_EQ(TKsetnodevalue(i, TK_TANKLEVEL, 3.0f), 0);
         ASSERT_EQ(TKsetnodevalue(i, TK_TANKDIAM, 20.0f), 0);
         // The mixing zone keeps its volume when the levels change; a file
         // read makes it the fraction (1) of the maximum volume.
         ASSERT_EQ(TKsetnodevalue(i, TK_MIXFRACTION, 1.0f), 0);
         ASSERT_EQ(QTaddlink("NEWPU", TK_PUMP, "NEWR", "NEWJ", &k), 0);
         ASSERT_EQ(QTsetpumppower(k, 5.0f), 0);
         ASSERT_EQ(QTaddlink("NEWV", TK_TCV, "NEWJ", "NEWT", &k), 0);
         ASSERT_EQ(TKsetlinkvalue(k, TK_INITSETTING, 10.0f), 0);
         ASSERT_EQ(QTaddlink("NEWPRV", TK_PRV, "NEWJ", firstNodeOfType(TK_JUNCTION).c_str(), &k), 0);
         ASSERT_EQ(TKsetlinkvalue(k, TK_INITSETTING, 30.0f), 0);
         ASSERT_EQ(QTaddlink("NEWCV", TK_CVPIPE, "NEWT", firstNodeOfType(TK_JUNCTION).c_str(), &k), 0);
         // Two short prefixes cover all three nodes and all four links. Nothing is listed as
         // removed, so the controls already there must keep their keys and values.
         plus = {"N NEW", "L NEW"};
       }},
      {"DeleteControlledLink", "ctown.inp",
       [](auto&, auto& minus) {
         int type, link, node;
         float setting, level;
         ASSERT_EQ(TKgetcontrol(1, &type, &link, &setting, &node, &level), 0);
         // The ID is kept before the deletion, since the index no longer identifies the link
         // afterwards.
         const std::string id = linkId(link);
         // The refused call comes first: the link must still be there for the cascading call that
         // follows.
         EXPECT_EQ(QTdeletelink(link, QT_DELETE_REFUSE), QT_ERR_INCONTROL);
         ASSERT_EQ(QTdeletelink(link, QT_DELETE_CASCADE), 0);
         EXPECT_EQ(linkIndex(id.c_str()), 0);
         minus = {"L " + id + " ", "C " + id + " "};
       }},
      {"DeleteJunctionWithLinks", "hanoi.inp",
       [](auto&, auto& minus) {
         const std::string id = nodeId(5);
         std::vector<std::string> links;
         int n = 0;
         TKgetcount(TK_LINKCOUNT, &n);
         for (int k = 1; k <= n; ++k) {
           int from, to;
           TKgetlinknodes(k, &from, &to);
           // The links are listed while node 5 still exists; after the deletion their ends could
           // not be asked for.
           if (from == 5 || to == 5) minus.push_back("L " + linkId(k) + " ");
         }
         ASSERT_FALSE(minus.empty());
         // Refusing mode still succeeds here although links are attached: they go with the node
         // and do not count as a reason to refuse.
         ASSERT_EQ(QTdeletenode(5, QT_DELETE_REFUSE), 0);
         EXPECT_EQ(nodeIndex(id.c_str()), 0);
         minus.push_back("N " + id + " ");
       }},
      {"DeleteRuledLink", "micropolis.inp",
       [](auto&, auto& minus) {
         // The first rule's first action names a link; the rule goes with it.
         int rules = 0;
         ASSERT_EQ(QTgetrulecount(&rules), 0);
         ASSERT_GT(rules, 0);
         int length = 0;
         // A null buffer of size 0 asks only for the length. The second call passes one more
         // character for the terminator, which the resize then drops.
         ASSERT_EQ(QTgetrule(1, nullptr, 0, &length), 0);
         std::string text(static_cast<size_t>(length) + 1, '\0');
         ASSERT_EQ(QTgetrule(1, &text[0], length + 1, &length), 0);
         text.resize(static_cast<size_t>(length));
         const size_t then = text.find("THEN ");
         ASSERT_NE(then, std::string::npos);
         const std::string action = text.substr(then);
         // "THEN " takes 5 characters, so the search starts at the element's keyword. In "THEN
         // PUMP P1 STATUS" the next space is at 9, the ID starts at 10 and the space at 12 ends
         // it, giving "P1".
         const size_t first = action.find(' ', 5) + 1;
         const std::string id = action.substr(first, action.find(' ', first) - first);
         const int k = linkIndex(id.c_str());
         ASSERT_GT(k, 0) << text;
         EXPECT_EQ(QTdeletelink(k, QT_DELETE_REFUSE), QT_ERR_INRULE);
         ASSERT_EQ(QTdeletelink(k, QT_DELETE_CASCADE), 0);
         int after = 0;
         QTgetrulecount(&after);
         // More than one rule may name the link, so the count has to fall but not by exactly one.
         EXPECT_LT(after, rules);
         minus = {"L " + id + " ", "R "};
       }},
      {"RenameRuledElements", "micropolis.inp",
       [](auto& plus, auto& minus) {
         // Renamed elements that rules name: the saved rules must carry the
         // new IDs to reopen at all. Every entry that names them changes.
         int length = 0;
         ASSERT_EQ(QTgetrule(1, nullptr, 0, &length), 0);
         std::string text(static_cast<size_t>(length) + 1, '\0');
         QTgetrule(1, &text[0], length + 1, &length);
         const std::string action = text.substr(text.find("THEN "));
         const size_t first = action.find(' ', 5) + 1;
         const std::string id = action.substr(first, action.find(' ', first) - first);
         const int k = linkIndex(id.c_str());
         ASSERT_GT(k, 0);
         const std::string node = nodeId(1);
         // The keys must be gathered before the renaming, while they still hold the old IDs. The
         // spaces around an ID keep P1 from matching P10.
         for (const auto& entry : takeSnapshot()) {
           const std::string& key = entry.first;
           if (key.find(" " + id + " ") != std::string::npos || key.find(" " + node + " ") != std::string::npos)
             minus.push_back(key);
         }
         minus.push_back("R ");
         ASSERT_EQ(QTsetlinkid(k, "RENAMED_LINK"), 0);
         ASSERT_EQ(QTsetnodeid(1, "RENAMED_NODE"), 0);
         EXPECT_EQ(QTsetnodeid(1, "RENAMED_NODE"), 0);  // its own ID again
         // A name held by another node is refused, and node 1 keeps it, as the lookups below
         // confirm.
         EXPECT_EQ(QTsetnodeid(2, "RENAMED_NODE"), 215);
         EXPECT_EQ(linkIndex("RENAMED_LINK"), k);
         EXPECT_EQ(linkIndex(id.c_str()), 0);
         EXPECT_EQ(nodeIndex("RENAMED_NODE"), 1);
         EXPECT_EQ(nodeIndex(node.c_str()), 0);
         for (const auto& entry : takeSnapshot()) {
           const std::string& key = entry.first;
           if (key.find(" RENAMED_LINK ") != std::string::npos || key.find(" RENAMED_NODE ") != std::string::npos)
             plus.push_back(key);
         }
         plus.push_back("R ");
         // The length is asked for again because the new ID can make the rule's text longer or
         // shorter.
         ASSERT_EQ(QTgetrule(1, nullptr, 0, &length), 0);
         text.assign(static_cast<size_t>(length) + 1, '\0');
         QTgetrule(1, &text[0], length + 1, &length);
         EXPECT_NE(text.find(" RENAMED_LINK "), std::string::npos) << text;
       }},
      {"AddRuleAndCurve", "bwsn1.inp",
       [](auto& plus, auto& minus) {
         int c = 0, pump = 0, k = 0;
         ASSERT_EQ(QTaddcurve("NEWCURVE"), 0);
         ASSERT_EQ(QTgetcurveindex("NEWCURVE", &c), 0);
         const float x[] = {0.0f, 500.0f, 1000.0f};
         const float y[] = {200.0f, 180.0f, 120.0f};
         ASSERT_EQ(QTsetcurve(c, x, y, 3), 0);
         // A pump on the new curve; a rule that switches it.
         ASSERT_EQ(QTaddlink("NEWPU", TK_PUMP, firstNodeOfType(TK_RESERVOIR).c_str(),
                             firstNodeOfType(TK_JUNCTION).c_str(), &pump), 0);
         ASSERT_EQ(QTsetlinkcurve(pump, c), 0);
         ASSERT_EQ(QTaddlink("NEWPIPE", TK_PIPE, firstNodeOfType(TK_JUNCTION).c_str(),
                             firstNodeOfType(TK_TANK).c_str(), &k), 0);
         // The rule names NEWPU and NEWPIPE, so both links are added before it. It joins a tank
         // level with a clock time and has an ELSE branch and a priority, all of which must
         // survive the save.
         const std::string rule = "RULE NEWRULE\nIF TANK " + firstNodeOfType(TK_TANK) +
                                  " LEVEL > 10\nAND SYSTEM CLOCKTIME >= 6 AM\nTHEN PUMP NEWPU STATUS IS CLOSED\n"
                                  "AND PIPE NEWPIPE STATUS IS OPEN\nELSE PUMP NEWPU SETTING = 0.85\nPRIORITY 3\n";
         ASSERT_EQ(QTaddrule(rule.c_str()), 0);
         plus = {"K NEWCURVE", "L NEWPU ", "L NEWPIPE ", "R "};
         minus = {};
       }},
      {"AddRulesOfQuotedNames", "hanoi.inp",
       [](auto& plus, auto& minus) {
         // Names a file can give only in quotes: none, and two words.
         for (const char* name : {"\"\"", "\"TWO WORDS\""}) {
           // The quotes are part of the name, so the rule lines read RULE "" and RULE "TWO WORDS".
           const std::string rule = std::string("RULE ") + name + "\nIF SYSTEM CLOCKTIME >= 6 AM\nTHEN PIPE " +
                                    linkId(1) + " STATUS IS OPEN\n";
           ASSERT_EQ(QTaddrule(rule.c_str()), 0) << rule;
         }
         plus = {"R "};
         minus = {};
       }},
  };
  return table;
}

class EditTable : public ::testing::TestWithParam<Edit> {
 protected:
  // Closes the reopened network, or the edited one when an assertion ended the test early. The
  // code is ignored, as nothing may be open by then.
  void TearDown() override { TKclose(); }
};

TEST_P(EditTable, ChangesWhatItShouldAndReopensTheSame) {
  const Edit& edit = GetParam();
  ASSERT_EQ(openData(edit.network), 0);
  const Snapshot before = withoutControlNumbers(takeSnapshot());
  std::vector<std::string> plus, minus;
  edit.apply(plus, minus);
  // A failed ASSERT inside `apply` does not stop this function. Without this check the comparison
  // would go on with half-filled lists.
  if (::testing::Test::HasFatalFailure()) return;
  const Snapshot edited = withoutControlNumbers(takeSnapshot());

  // Nothing changes but what the edit names.
  for (const auto& [key, values] : before) {
    // Entries under `minus` may vanish or change, but are not required to; the edits check that
    // themselves.
    if (startsWithAny(key, minus)) continue;
    auto it = edited.find(key);
    ASSERT_NE(it, edited.end()) << "lost " << key;
    EXPECT_EQ(it->second, values) << key;
  }
  for (const std::string& key : added(before, edited))
    EXPECT_TRUE(startsWithAny(key, plus)) << "unexpected " << key;

  // It runs, and a save reopens to the same network with the same heads.
  int rc = TKsolveH();
  // Codes below 100 are warnings and let the test go on.
  EXPECT_LT(rc, 100) << rc;
  // The heads are read before TKclose, while the edited network is still open.
  const std::map<std::string, double> headsEdited = firstHeads();
  const std::string saved = testutil::tempPath(std::string(edit.name) + ".inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  ASSERT_EQ(TKclose(), 0);
  const std::string report = testutil::tempPath(std::string(edit.name) + "-reopened.rpt");
  ASSERT_EQ(TKopen(saved.c_str(), report.c_str(), ""), 0) << testutil::readFile(report);
  EXPECT_TRUE(sameNetwork(edited, withoutControlNumbers(takeSnapshot())));
  const std::map<std::string, double> headsReopened = firstHeads();
  ASSERT_EQ(headsReopened.size(), headsEdited.size());
  // The allowance grows with the head: at 200 it is 0.01 + 0.02 = 0.03. The sizes were compared
  // first, so an ID missing on one side cannot pass unseen.
  for (const auto& [id, h] : headsEdited) EXPECT_NEAR(headsReopened.at(id), h, 0.01 + 1e-4 * std::fabs(h)) << id;
}

// The last argument names each test after its edit, so one row can be run alone by a filter ending
// in, say, ParallelMain.
INSTANTIATE_TEST_SUITE_P(Networks, EditTable, ::testing::ValuesIn(edits()),
                         [](const ::testing::TestParamInfo<Edit>& p) { return std::string(p.param.name); });

}  // namespace
