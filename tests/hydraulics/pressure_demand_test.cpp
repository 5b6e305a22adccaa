// The demand models. Under DDA every junction takes its full demand; a file
// that says DEMAND MODEL DDA runs to the same bytes as one that does not.
#include <gtest/gtest.h>

#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

// The output file of a whole run of the network text `inp`. The input's
// name is in the output file: compared runs use the same one.
std::string outputOf(const std::string& name, const std::string& inp) {
  const std::string input = testutil::writeTemp(name + ".inp", inp);
  const std::string output = testutil::tempPath(name + ".out");
  EXPECT_EQ(TKquelta(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), output.c_str(), nullptr), 0);
  return testutil::readFile(output);
}

TEST(DemandModel, ExplicitDdaRunsAsNoLine) {
  const std::string file = testutil::readFile(testutil::dataPath("us-style.inp"));
  const std::string line = "Demand Model\tDDA\n";
  const size_t at = file.find(line);
  ASSERT_NE(at, std::string::npos);
  std::string without = file;
  without.erase(at, line.size());
  const std::string a = outputOf("dda", file);
  const std::string b = outputOf("dda", without);
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b);
}

}  // namespace
