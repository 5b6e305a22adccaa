// replay_test.cpp - every input that ever made a fuzz target fail, kept
// minimised in tests/fuzz/regressions/<target>/, runs again through the
// target in this build (and so under the sanitizers in theirs).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "test_util.h"

namespace fuzzing {
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }
}  // namespace fuzzing

namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(QUELTAH_SOURCE_DIR) / "tests" / "fuzz" / "regressions";

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Replay : public testing::TestWithParam<fuzzing::Target> {};

TEST_P(Replay, EveryRegressionInputRunsClean) {
  const fs::path folder = kRegressions / GetParam().name;
  if (!fs::exists(folder)) GTEST_SKIP() << "no regression inputs for " << GetParam().name;
  // In name order, as one worker process ran them: an input may fail only
  // after the state an earlier one left behind.
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = readBytes(input);
    EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, testing::ValuesIn(fuzzing::targets()),
                         [](const testing::TestParamInfo<fuzzing::Target>& target) {
                           return std::string(target.param.name);
                         });

// Sandboxes left by workers that ended on a finding go once their process
// is gone: a reaped child's folder is removed, this process's and other
// names stay.
TEST(FuzzSandbox, FoldersOfEndedProcessesAreRemoved) {
  const fs::path dir = fs::path(testutil::tempPath("sandboxes"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string dead = "queltah-fuzz-" + std::to_string(child) + "-abc123";
  const std::string live = "queltah-fuzz-" + std::to_string(getpid()) + "-abc123";
  for (const std::string& name : {dead, live, std::string("queltah-fuzz-XYZ123"), std::string("other")}) {
    fs::create_directories(dir / name);
    std::ofstream(dir / name / "in.inp") << "x";
  }
  EXPECT_EQ(fuzzing::sandboxOwner(dead), static_cast<long>(child));
  EXPECT_EQ(fuzzing::sandboxOwner("queltah-fuzz-XYZ123"), 0);
  fuzzing::removeStaleSandboxes(dir.string());
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_TRUE(fs::exists(dir / live / "in.inp"));
  EXPECT_TRUE(fs::exists(dir / "queltah-fuzz-XYZ123"));
  EXPECT_TRUE(fs::exists(dir / "other"));
  fs::remove_all(dir);
}

// The fuzz build compiles the library with clang from sources whose Chinese
// literals were rewritten as GBK escapes; its texts must be this build's
// bytes. make fuzz-smoke points QUELTAH_GBK_TEXTS at its gbk_texts program.
TEST(FuzzBuild, CarriesTheSameGbkTexts) {
  const char* program = std::getenv("QUELTAH_GBK_TEXTS");
  if (program == nullptr) GTEST_SKIP() << "QUELTAH_GBK_TEXTS names no fuzz-build program";
  std::FILE* pipe = popen(program, "r");
  ASSERT_NE(pipe, nullptr);
  std::string theirs;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) theirs.append(block, n);
  ASSERT_EQ(pclose(pipe), 0);
  const std::string ours = fuzzing::libraryTexts();
  EXPECT_NE(ours.find(testutil::gbk("水力状态")), std::string::npos) << "no GBK text to compare";
  EXPECT_EQ(theirs, ours);
}

}  // namespace
