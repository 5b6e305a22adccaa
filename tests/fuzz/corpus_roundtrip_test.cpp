// Every input of the fuzz corpus that opens is saved, and the saved file
// reopens to the same network: the same counts, IDs and values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_common.h"
#include "snapshot.h"

namespace {

namespace fs = std::filesystem;

// Each file is read as raw bytes, its path separators are replaced, and a snapshot taken before
// the save is compared with one taken after the reopen. Missing folders and refused inputs are
// skipped, so the check on the opened count at the end keeps the test from passing with nothing
// compared.
TEST(FuzzCorpus, EveryInputThatOpensReopensTheSameAfterASave) {
  const fs::path root = fs::path(QUELTAH_SOURCE_DIR) / "tests" / "fuzz";
  int opened = 0, inputs = 0;
  for (const char* folder : {"corpus/open_analyse", "seeds/open_analyse", "regressions/open_analyse"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Emptying the folder for each input keeps a saved.inp left by the previous one from being
      // reopened here.
      fuzzing::enterSandbox();
      fuzzing::writeSandboxFile("in.inp",
                                fuzzing::sandboxedText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      ++inputs;
      if (TKopen("in.inp", "in.rpt", "") > 100) {
        TKclose();
        continue;
      }
      ++opened;
      // The snapshot queries the open project, so it has to come before TKclose.
      const fuzzing::Snapshot before = fuzzing::takeSnapshot();
      EXPECT_EQ(TKsaveinpfile("saved.inp"), 0);
      TKclose();
      const int reopened = TKopen("saved.inp", "saved.rpt", "");
      EXPECT_LE(reopened, 100);
      if (reopened <= 100) {
        EXPECT_EQ(fuzzing::compareSnapshots(before, fuzzing::takeSnapshot()), "");
      }
      TKclose();
    }
  }
  EXPECT_GT(opened, 0) << "none of " << inputs << " inputs opened";
}

}  // namespace
