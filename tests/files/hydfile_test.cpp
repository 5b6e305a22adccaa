// The hydraulics file: header, state and step records, their byte layout,
// checks of a file to be used, and reading back short or damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "files/hydfile.h"
#include "mini_project.h"
#include "test_util.h"

using namespace queltah;
using testutil::readFile;
using testutil::tempPath;

namespace {

// Assembles the value byte by byte, so the result doesn't depend on the host's byte order. The top
// byte is widened to uint32_t before the shift because a byte of 0x80 or more moved up by 24 would
// not fit a signed int. The caller must make sure that offset + 4 lies within the string, as
// nothing here checks it.
int32_t intAt(const std::string& bytes, size_t offset) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Copies the bits with memcpy, since reading an int through a float pointer would break the
// aliasing rules.
float floatAt(const std::string& bytes, size_t offset) {
  int32_t i = intAt(bytes, offset);
  float f;
  std::memcpy(&f, &i, 4);
  return f;
}

// 3 nodes (2 junctions, 1 tank), 2 links (a pipe and a pump), one day.
std::unique_ptr<Project> smallNetwork() {
  auto pr = minitest::makeProject(2, 1, 2);
  minitest::makePump(*pr, 2);
  pr->duration = 86400;
  return pr;
}

// Closing flushes the stream, so the tests call this before they read the file from disk. Clearing
// the pointer keeps a second call from closing the same stream twice.
void closeFile(Project& pr) {
  if (pr.hydFile) std::fclose(pr.hydFile);
  pr.hydFile = nullptr;
}

// Opens `path` as the hydraulics file to write (SAVE) or to read (USE).
int openToSave(Project& pr, const std::string& path) {
  // Mode and name must both be set before openHydFile, which takes them from the project and not
  // as arguments.
  pr.hydFileMode = HYD_SAVE;
  std::snprintf(pr.hydFileName, sizeof pr.hydFileName, "%s", path.c_str());
  return openHydFile(pr);
}

int openToUse(Project& pr, const std::string& path) {
  pr.hydFileMode = HYD_USE;
  std::snprintf(pr.hydFileName, sizeof pr.hydFileName, "%s", path.c_str());
  return openHydFile(pr);
}

// Opens and closes without saving any record, which leaves a file of just the header. The check is
// EXPECT because ASSERT can't be used in a function that returns a value.
std::string saveHeader(Project& pr, const std::string& name) {
  std::string path = tempPath(name);
  EXPECT_EQ(openToSave(pr, path), 0);
  closeFile(pr);
  return path;
}

TEST(HydFile, HeaderHoldsMagicVersionCountsAndDuration) {
  auto pr = smallNetwork();
  std::string path = saveHeader(*pr, "header.hyd");
  std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 32u);
  // After the magic number and version come 3 nodes, 2 links, a 1 each for the tank and the pump,
  // 0 valves and the duration in seconds.
  const int32_t want[8] = {516114521, 200, 3, 2, 1, 1, 0, 86400};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(intAt(bytes, 4 * i), want[i]) << "item " << i;
  // little-endian on disk whatever the host
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x59);
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0x1E);
  // Records start right after the eight 4-byte header items: 8 x 4 = 32.
  EXPECT_EQ(pr->hydFileDataStart, 32);
}

// One change to either the project or the header bytes, made after the header was saved and before
// the file is opened for use, with the code expected from that opening.
struct UseCase {
  const char* what;
  void (*change)(Project&, std::string& bytes);
  int want;
};

// Lets gtest print the case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const UseCase& c) { return os << c.what; }

class UseHydFile : public ::testing::TestWithParam<UseCase> {};

TEST_P(UseHydFile, ChecksTheFileAgainstTheNetwork) {
  const UseCase& c = GetParam();
  auto pr = smallNetwork();
  std::string path = saveHeader(*pr, "use.hyd");
  std::string bytes = readFile(path);
  c.change(*pr, bytes);
  std::string used = testutil::writeTemp("use2.hyd", bytes);
  // Reset first, so that a 1 afterwards can only come from the opening under test; a refused file
  // must leave it at 0.
  pr->hydraulicsSaved = 0;
  EXPECT_EQ(openToUse(*pr, used), c.want) << c.what;
  EXPECT_EQ(pr->hydraulicsSaved, c.want == 0 ? 1 : 0);
  if (c.want == 0) {
    EXPECT_EQ(pr->hydFileDataStart, 32);
  }
  closeFile(*pr);
}

// Apart from the unchanged network, each case upsets one thing. Resizing to 24 bytes keeps six of
// the eight items: magic, version and four counts.
INSTANTIATE_TEST_SUITE_P(
    HydFile, UseHydFile,
    ::testing::Values(
        UseCase{"same network", [](Project&, std::string&) {}, 0},
        UseCase{"a valve added since", [](Project& p, std::string&) { p.valveCount = 1; }, 306},
        UseCase{"another node count", [](Project& p, std::string&) { p.nodeCount = 4; }, 306},
        UseCase{"another link count", [](Project& p, std::string&) { p.linkCount = 3; }, 306},
        UseCase{"another storage count", [](Project& p, std::string&) { p.tankCount = 2; }, 306},
        UseCase{"another pump count", [](Project& p, std::string&) { p.pumpCount = 2; }, 306},
        UseCase{"another duration", [](Project& p, std::string&) { p.duration = 3600; }, 306},
        UseCase{"wrong magic", [](Project&, std::string& b) { b[0] = 0; }, 306},
        UseCase{"wrong version", [](Project&, std::string& b) { b[4] = 1; }, 306},
        UseCase{"fewer than six counts", [](Project&, std::string& b) { b.resize(24); }, 306},
        UseCase{"empty file", [](Project&, std::string& b) { b.clear(); }, 306}));

TEST(HydFile, MissingFileOrUnknownModeGives305) {
  auto pr = smallNetwork();
  EXPECT_EQ(openToUse(*pr, tempPath("absent.hyd")), 305);
  pr->hydFileMode = 7;
  EXPECT_EQ(openHydFile(*pr), 305);
  EXPECT_EQ(pr->hydFile, nullptr);
}

// One instant of the small network with distinct values everywhere.
void fillState(Project& pr) {
  // Index 0 is a placeholder, as nodes and links count from 1. The values expected back unchanged
  // are exact in single precision, so tests can compare them with ==. The closed link 1 gets a
  // tiny flow on purpose, to show that it is written as 0.
  pr.nodeDemand = {0, 1.5, -2.25, 0.75};
  pr.nodeHead = {0, 101.0, 102.5, 150.125};
  pr.linkFlow = {0, 1e-6, 3.5};
  pr.linkStatus = {0, CLOSED, OPEN};
  pr.linkSetting = {0, kMissing, 0.875};
}

TEST(HydFile, StateAndFinalStepRecordLayout) {
  auto pr = smallNetwork();
  std::string path = tempPath("state.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  EXPECT_EQ(saveHydState(*pr, 7200), 0);
  // A step of 0 marks the last record and adds the closing byte.
  EXPECT_EQ(saveHydStep(*pr, 0), 0);
  closeFile(*pr);

  std::string b = readFile(path);
  // header, time, 2N node values, 3L link values, the step and byte 26
  ASSERT_EQ(b.size(), 32u + 4 * (1 + 2 * 3 + 3 * 2) + 4 + 1);
  size_t o = 32;
  EXPECT_EQ(intAt(b, o), 7200);
  const float want[] = {1.5f, -2.25f, 0.75f,      // demands
                        101.0f, 102.5f, 150.125f,  // heads
                        0.0f, 3.5f,                // flows: the closed pipe carries none
                        2.0f, 3.0f,                // statuses
                        -1e10f, 0.875f};           // settings
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
    EXPECT_EQ(floatAt(b, o + 4 + 4 * i), want[i]) << "item " << i;
  }
  // The step sits in the four bytes before the closing byte, hence size - 5: 89 - 5 = 84, which is
  // 32 + 52 bytes of state.
  EXPECT_EQ(intAt(b, b.size() - 5), 0);
  EXPECT_EQ(b.back(), 26);
}

// Only a step is written, without a state before it, so the file is 32 + 4 = 36 bytes.
TEST(HydFile, NonFinalStepHasNoClosingByte) {
  auto pr = smallNetwork();
  std::string path = tempPath("step.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  EXPECT_EQ(saveHydStep(*pr, 3600), 0);
  closeFile(*pr);
  std::string b = readFile(path);
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(intAt(b, 32), 3600);
}

TEST(HydFile, RecordsReadBackIntoTheResultArrays) {
  auto pr = smallNetwork();
  std::string path = tempPath("back.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  ASSERT_EQ(saveHydState(*pr, 3600), 0);
  ASSERT_EQ(saveHydStep(*pr, 0), 0);
  closeFile(*pr);

  // A fresh project does the reading, so the values checked can't be left over from fillState.
  auto rd = smallNetwork();
  ASSERT_EQ(openToUse(*rd, path), 0);
  int t = -1, step = -1;
  ASSERT_EQ(readHydState(*rd, &t), 1);
  ASSERT_EQ(readHydStep(*rd, &step), 1);
  EXPECT_EQ(t, 3600);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(rd->nodeDemand[2], -2.25);
  EXPECT_EQ(rd->nodeHead[3], 150.125);
  EXPECT_EQ(rd->linkFlow[1], 0.0);
  EXPECT_EQ(rd->linkFlow[2], 3.5);
  EXPECT_EQ(rd->linkStatus[1], CLOSED);
  EXPECT_EQ(rd->linkStatus[2], OPEN);
  EXPECT_EQ(rd->linkSetting[1], static_cast<double>(-1e10f));
  EXPECT_EQ(rd->linkSetting[2], 0.875);
  EXPECT_EQ(readHydStep(*rd, &step), 0);  // only the closing byte is left
  closeFile(*rd);
}

// The parameter is the number of bytes kept after the header. A whole state here takes 52: time
// 0-3, demands 4-15, heads 16-27, flows 28-35, statuses 36-43, settings 44-51.
class ShortHydFile : public ::testing::TestWithParam<size_t> {};

TEST_P(ShortHydFile, ReadsAsIncompleteWithoutCrashing) {
  auto pr = smallNetwork();
  std::string path = tempPath("full.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  ASSERT_EQ(saveHydState(*pr, 3600), 0);
  closeFile(*pr);
  std::string bytes = readFile(path);
  bytes.resize(32 + GetParam());
  std::string cut = testutil::writeTemp("cut.hyd", bytes);

  auto rd = smallNetwork();
  // Opening still succeeds, because the header is intact and the missing record bytes only show
  // when they are read.
  ASSERT_EQ(openToUse(*rd, cut), 0);
  int t = 0, step = 0;
  EXPECT_EQ(readHydState(*rd, &t), 0);
  EXPECT_EQ(readHydStep(*rd, &step), 0);
  closeFile(*rd);
}

// Cut inside the time, the demands, the heads, the flows, the statuses and
// the settings; and with the settings only one byte short.
INSTANTIATE_TEST_SUITE_P(HydFile, ShortHydFile, ::testing::Values(0u, 2u, 8u, 20u, 30u, 40u, 48u, 51u));

TEST(HydFile, ShortSettingsBlockLeavesEarlierBlocksStored) {
  auto pr = smallNetwork();
  std::string path = tempPath("partial.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  ASSERT_EQ(saveHydState(*pr, 3600), 0);
  closeFile(*pr);
  std::string bytes = readFile(path);
  bytes.resize(bytes.size() - 1);
  std::string cut = testutil::writeTemp("partial2.hyd", bytes);

  auto rd = smallNetwork();
  ASSERT_EQ(openToUse(*rd, cut), 0);
  // Marker values that the file doesn't hold, so a partly stored settings block would show.
  rd->linkSetting = {0, 7.0, 7.0};
  int t = 0;
  EXPECT_EQ(readHydState(*rd, &t), 0);
  EXPECT_EQ(rd->nodeHead[3], 150.125);
  EXPECT_EQ(rd->linkStatus[1], CLOSED);
  EXPECT_EQ(rd->linkSetting[2], 7.0);  // the short block is not stored
  closeFile(*rd);
}

TEST(HydFile, DamagedStatusReadsAsClosed) {
  auto pr = smallNetwork();
  std::string path = tempPath("damaged.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  ASSERT_EQ(saveHydState(*pr, 0), 0);
  closeFile(*pr);
  std::string bytes = readFile(path);
  // status of link 2 becomes NaN
  size_t o = 32 + 4 * (1 + 6 + 2 + 1);
  // Little-endian 0x7FC00000, a quiet NaN, at offset 72: past the time, six node values, two flows
  // and the status of link 1. Converting NaN to an integer is undefined in C++, so the reader has
  // to catch it first. The link was saved as OPEN, so CLOSED can't be the stored value.
  bytes[o] = 0; bytes[o + 1] = 0; bytes[o + 2] = static_cast<char>(0xC0); bytes[o + 3] = 0x7F;
  std::string bad = testutil::writeTemp("damaged2.hyd", bytes);
  auto rd = smallNetwork();
  ASSERT_EQ(openToUse(*rd, bad), 0);
  int t = 0;
  EXPECT_EQ(readHydState(*rd, &t), 1);
  EXPECT_EQ(rd->linkStatus[2], CLOSED);
  closeFile(*rd);
}

TEST(HydFile, ScratchFileIsKeptWhenOpenedAgain) {
  auto pr = smallNetwork();
  pr->hydFileMode = HYD_SCRATCH;
  ASSERT_EQ(openHydFile(*pr), 0);
  // Copied into a string, because a second opening could overwrite the name buffer in the project.
  std::string path = pr->hydFileName;
  std::FILE* first = pr->hydFile;
  pr->duration = 3600;  // a changed network would get another header
  EXPECT_EQ(openHydFile(*pr), 0);
  EXPECT_EQ(pr->hydFile, first);
  EXPECT_EQ(pr->hydFileName, path);
  closeFile(*pr);
  std::string b = readFile(path);
  ASSERT_EQ(b.size(), 32u);
  // The duration is the eighth item, at 7 x 4 = 28. The old value proves that the header was not
  // written again.
  EXPECT_EQ(intAt(b, 28), 86400);
  std::remove(path.c_str());
}

// Unlike a scratch file, a file in SAVE mode starts afresh: the saved state is gone and the header
// carries the new duration.
TEST(HydFile, SavedFileIsReplacedWhenOpenedAgain) {
  auto pr = smallNetwork();
  std::string path = tempPath("again.hyd");
  ASSERT_EQ(openToSave(*pr, path), 0);
  fillState(*pr);
  ASSERT_EQ(saveHydState(*pr, 0), 0);
  pr->duration = 3600;
  ASSERT_EQ(openHydFile(*pr), 0);  // closes and truncates
  closeFile(*pr);
  std::string b = readFile(path);
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(intAt(b, 28), 3600);
}

}  // namespace
