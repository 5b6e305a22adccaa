// Null pointers from a host: every exported function either takes no
// pointer, or refuses a null out-pointer with 250 without doing anything, or
// reads a null text as the empty text.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "queltah.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

struct Call {
  const char* function;
  std::function<int()> run;
};

// A null for a value the call writes: 250, and nothing else happens.
std::vector<Call> nullOutPointerCalls() {
  static int i;
  static float f;
  return {
      {"TKrunH", [] { return TKrunH(nullptr); }},
      {"TKnextH", [] { return TKnextH(nullptr); }},
      {"TKrunQ", [] { return TKrunQ(nullptr); }},
      {"TKnextQ", [] { return TKnextQ(nullptr); }},
      {"TKstepQ", [] { return TKstepQ(nullptr); }},
      {"TKgeterror", [] { return TKgeterror(101, nullptr, 80); }},
      {"TKgetversion", [] { return TKgetversion(nullptr); }},
      {"TKgetcount", [] { return TKgetcount(TK_NODECOUNT, nullptr); }},
      {"TKgetoption", [] { return TKgetoption(TK_TRIALS, nullptr); }},
      {"TKgettimeparam", [] { return TKgettimeparam(TK_DURATION, nullptr); }},
      {"TKgetflowunits", [] { return TKgetflowunits(nullptr); }},
      {"TKgetqualtype", [] { return TKgetqualtype(nullptr, &i); }},
      {"TKgetqualtype", [] { return TKgetqualtype(&i, nullptr); }},
      {"TKgetcontrol", [] { return TKgetcontrol(1, nullptr, &i, &f, &i, &f); }},
      {"TKgetcontrol", [] { return TKgetcontrol(1, &i, nullptr, &f, &i, &f); }},
      {"TKgetcontrol", [] { return TKgetcontrol(1, &i, &i, nullptr, &i, &f); }},
      {"TKgetcontrol", [] { return TKgetcontrol(1, &i, &i, &f, nullptr, &f); }},
      {"TKgetcontrol", [] { return TKgetcontrol(1, &i, &i, &f, &i, nullptr); }},
      {"TKgetpatternindex", [] { return TKgetpatternindex("P1", nullptr); }},
      {"TKgetpatternindex", [] { return TKgetpatternindex(nullptr, nullptr); }},
      {"TKgetpatternid", [] { return TKgetpatternid(1, nullptr); }},
      {"TKgetpatternlen", [] { return TKgetpatternlen(1, nullptr); }},
      {"TKgetpatternvalue", [] { return TKgetpatternvalue(1, 1, nullptr); }},
      {"TKgetnodeindex", [] { return TKgetnodeindex("J1", nullptr); }},
      {"TKgetnodeid", [] { return TKgetnodeid(1, nullptr); }},
      {"TKgetnodetype", [] { return TKgetnodetype(1, nullptr); }},
      {"TKgetnodevalue", [] { return TKgetnodevalue(1, TK_HEAD, nullptr); }},
      {"TKgetlinkindex", [] { return TKgetlinkindex("P1", nullptr); }},
      {"TKgetlinkid", [] { return TKgetlinkid(1, nullptr); }},
      {"TKgetlinktype", [] { return TKgetlinktype(1, nullptr); }},
      {"TKgetlinknodes", [] { return TKgetlinknodes(1, nullptr, &i); }},
      {"TKgetlinknodes", [] { return TKgetlinknodes(1, &i, nullptr); }},
      {"TKgetlinkvalue", [] { return TKgetlinkvalue(1, TK_FLOW, nullptr); }},
  };
}

// A null text the call reads, beside the same call with the empty text: both
// give the same code. Calls that end the project come last.
struct TextCall {
  const char* function;
  std::function<int()> withNull, withEmpty;
};

std::vector<TextCall> nullTextCalls() {
  static int i;
  return {
      {"TKgetpatternindex", [] { return TKgetpatternindex(nullptr, &i); },
       [] { return TKgetpatternindex("", &i); }},
      {"TKgetnodeindex", [] { return TKgetnodeindex(nullptr, &i); },
       [] { return TKgetnodeindex("", &i); }},
      {"TKgetlinkindex", [] { return TKgetlinkindex(nullptr, &i); },
       [] { return TKgetlinkindex("", &i); }},
      {"TKsetqualtype", [] { return TKsetqualtype(TK_TRACE, nullptr, nullptr, nullptr); },
       [] { return TKsetqualtype(TK_TRACE, "", "", ""); }},
      {"TKsetqualtype", [] { return TKsetqualtype(TK_CHEM, nullptr, nullptr, nullptr); },
       [] { return TKsetqualtype(TK_CHEM, "", "", ""); }},
      {"TKwriteline", [] { return TKwriteline(nullptr); }, [] { return TKwriteline(""); }},
      {"TKsetreport", [] { return TKsetreport(nullptr); }, [] { return TKsetreport(""); }},
      {"TKsaveinpfile", [] { return TKsaveinpfile(nullptr); }, [] { return TKsaveinpfile(""); }},
      {"TKsavehydfile", [] { return TKsavehydfile(nullptr); }, [] { return TKsavehydfile(""); }},
      // A null ID adds a pattern of the empty ID, which then exists.
      // No ID is an empty one, which no input file could hold: 250 both.
      {"TKaddpattern", [] { return TKaddpattern(nullptr); }, [] { return TKaddpattern(""); }},
      // A null array of multipliers is an illegal value.
      {"TKsetpattern", [] { return TKsetpattern(1, nullptr, 3); }, [] { return 202; }},
      {"TKusehydfile", [] { return TKusehydfile(nullptr); }, [] { return TKusehydfile(""); }},
      {"TKopen", [] { return TKopen(nullptr, nullptr, nullptr); },
       [] { return TKopen("", "", ""); }},
      {"TKquelta", [] { return TKquelta(nullptr, nullptr, nullptr, nullptr); },
       [] { return TKquelta("", "", "", nullptr); }},
  };
}

// The functions that take no pointer at all.
const char* const kNoPointerFunctions[] = {
    "TKclose",   "TKsolveH",      "TKsaveH",          "TKopenH",         "TKinitH",
    "TKcloseH",  "TKsolveQ",      "TKopenQ",          "TKinitQ",         "TKcloseQ",
    "TKreport",  "TKresetreport", "TKsetstatusreport", "TKsetcontrol",   "TKsetnodevalue",
    "TKsetlinkvalue", "TKsetpatternvalue", "TKsettimeparam", "TKsetoption",
};

std::set<std::string> declaredFunctions() {
  const std::string header =
      testutil::readFile(std::string(QUELTAH_SOURCE_DIR) + "/include/queltah.h");
  const std::regex declaration(R"(QUELTAH_API\s+int\s+(TK\w+)\s*\()");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

TEST(NullArguments, EveryExportedFunctionIsCovered) {
  std::set<std::string> covered(std::begin(kNoPointerFunctions), std::end(kNoPointerFunctions));
  for (const Call& c : nullOutPointerCalls()) covered.insert(c.function);
  for (const TextCall& c : nullTextCalls()) covered.insert(c.function);
  EXPECT_EQ(covered, declaredFunctions());
}

TEST(NullArguments, NullOutPointerIsRefusedWith250BeforeOpen) {
  for (const Call& c : nullOutPointerCalls()) EXPECT_EQ(c.run(), 250) << c.function;
}

TEST(NullArguments, NullOutPointerIsRefusedWith250AndChangesNothing) {
  ASSERT_EQ(openNetwork("null_out", fixtureNetwork(unitVariants()[0])), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  // A hydraulic run or step that went ahead would change heads and flows.
  const std::vector<double> before = fingerprint();
  for (const Call& c : nullOutPointerCalls()) {
    EXPECT_EQ(c.run(), 250) << c.function;
    EXPECT_EQ(fingerprint(), before) << c.function;
  }
  TKclose();
}

TEST(NullArguments, NullTextReadsAsEmpty) {
  ASSERT_EQ(openNetwork("null_text", fixtureNetwork(unitVariants()[0])), 0);
  ASSERT_LE(TKsolveH(), 100);  // a hydraulics file to save and replace
  for (const TextCall& c : nullTextCalls()) {
    const int withNull = c.withNull();
    EXPECT_EQ(withNull, c.withEmpty()) << c.function;
  }
  TKclose();
}

}  // namespace
