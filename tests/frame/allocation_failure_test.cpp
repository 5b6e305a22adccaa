// Allocation failures injected at every allocation of a whole analysis:
// nothing crashes, each call answers 101 (200 when the failure hits a section
// parser, which counts as a bad input line; 307 when it hits the read-back of
// the hydraulics file, which counts as an unreadable record) or goes on
// where the failure is absorbed by design (a dropped rule action, a skipped
// disconnection search, an ID index entry), and closing frees everything (the
// sanitizer build checks for leaks). Where the failure hits, the site, tells
// which code the open must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "input/input.h"
#include "network/network.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

// Allocation countdown: when armed, the allocation that brings it to zero
// fails. Every test program runs each test in its own process, so the
// replacement below only ever sees this file's tests.
long gCountdown = -1;
bool gFailed = false;

// Where the failure hit, as far as it decides the code of the open.
enum Site {
  kNotOpening,     // after the open: 101, 307 or absorbed
  kOutsideALine,   // first pass, tables, steps after reading: 101
  kSectionParser,  // a parser's own allocation, counted as a bad line: 200
  kIdIndexEntry,   // an ID that cannot be indexed: not reported
};
bool gOpening = false;
Site gSite = kNotOpening;
char gSiteId[32];  // the ID the index could not take

// The reader is inside the second pass, at a data line, while its work
// array exists; a node or link line whose ID cannot yet be found is
// registering it in the index.
Site siteOfFailure() {
  if (!gOpening) return kNotOpening;
  const queltah::Project& pr = queltah::theProject();
  const queltah::ReaderState& rd = pr.reader;
  if (rd.workArray.empty() || rd.tokenCount == 0 || rd.tokens[0][0] == '[') return kOutsideALine;
  const char* id = rd.tokens[0];
  std::snprintf(gSiteId, sizeof gSiteId, "%s", id);
  const bool nodeLine = rd.section == queltah::S_JUNCTIONS || rd.section == queltah::S_RESERVOIRS ||
                        rd.section == queltah::S_TANKS;
  const bool linkLine = rd.section == queltah::S_PIPES || rd.section == queltah::S_PUMPS ||
                        rd.section == queltah::S_VALVES;
  if ((nodeLine && queltah::findNode(pr, id) == 0) || (linkLine && queltah::findLink(pr, id) == 0))
    return kIdIndexEntry;
  return kSectionParser;
}

void* allocate(std::size_t size) {
  if (gCountdown > 0 && --gCountdown == 0) {
    gFailed = true;
    gSite = siteOfFailure();
    throw std::bad_alloc();
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\n"
    "J1 100 50 D1\n"
    "J2 90 40\n"
    "J3 95 30\n"
    "[RESERVOIRS]\n"
    "R1 250\n"
    "[TANKS]\n"
    "T1 180 10 2 20 40\n"
    "[PIPES]\n"
    "P1 R1 J1 1000 12 100\n"
    "P2 J1 J2 800 10 100\n"
    "P3 J2 J3 800 8 100\n"
    "P4 J3 J1 900 8 100\n"
    "P5 J3 T1 500 10 100\n"
    "[PATTERNS]\n"
    "D1 1.0 1.3 0.7\n"
    "[CONTROLS]\n"
    "LINK P1 CLOSED AT TIME 2\n"
    "[RULES]\n"
    "RULE R1\n"
    "IF TANK T1 LEVEL ABOVE 15\n"
    "THEN PIPE P5 STATUS IS CLOSED\n"
    "[OPTIONS]\n"
    "QUALITY AGE\n"
    "[TIMES]\n"
    "DURATION 3:00\n"
    "STATISTIC AVERAGE\n"
    "[REPORT]\n"
    "STATUS FULL\n"
    "NODES ALL\n"
    "LINKS ALL\n"
    "[END]\n";

// Runs a whole analysis (open, hydraulics, quality, report, saving the
// network) and close with the n-th allocation failing; returns the first
// code above 100, or 0.
int runWithFailureAt(long n, const std::string& input, const std::string& report) {
  const std::string saved = testutil::tempPath("alloc_saved.inp");
  gFailed = false;
  gSite = kNotOpening;
  gCountdown = n;
  gOpening = true;
  int code = TKopen(input.c_str(), report.c_str(), "");
  gOpening = false;
  if (code <= 100) code = TKsolveH();
  if (code <= 100) code = TKsolveQ();
  if (code <= 100) code = TKreport();
  if (code <= 100) code = TKsaveinpfile(saved.c_str());
  gCountdown = -1;
  TKclose();
  return code > 100 ? code : 0;
}

TEST(AllocationFailure, EveryAllocationOfAnAnalysisFailsCleanly) {
  std::string input = testutil::writeTemp("alloc.inp", kNetwork);
  std::string report = testutil::tempPath("alloc.rpt");

  // Without a failure the whole run succeeds.
  ASSERT_EQ(runWithFailureAt(-1, input, report), 0);

  // IDs that later lines refer to: without an index entry, those lines
  // fail (203, 204) and the open gives 200; the others go unnoticed.
  const std::set<std::string> referenced = {"J1", "J2", "J3", "R1", "T1", "P1", "P5"};
  long n = 1;
  int outOfMemory = 0, badLine = 0, unindexed = 0;
  for (;; ++n) {
    int code = runWithFailureAt(n, input, report);
    if (!gFailed) {
      // The countdown outlived the run: every allocation has been tried.
      EXPECT_EQ(code, 0);
      break;
    }
    switch (gSite) {
      case kOutsideALine:
        EXPECT_EQ(code, 101) << "allocation " << n;
        ++outOfMemory;
        break;
      case kSectionParser:
        EXPECT_EQ(code, 200) << "allocation " << n << " in the line of " << gSiteId;
        ++badLine;
        break;
      case kIdIndexEntry:
        EXPECT_EQ(code, referenced.count(gSiteId) ? 200 : 0) << "allocation " << n << " indexing " << gSiteId;
        ++unindexed;
        break;
      case kNotOpening:
        EXPECT_TRUE(code == 0 || code == 101 || code == 307) << "allocation " << n << ": " << code;
        break;
    }
  }
  // Failures really were injected at every kind of site.
  EXPECT_GT(outOfMemory, 10);
  EXPECT_GT(badLine, 0);
  EXPECT_GT(unindexed, 0);

  // The project is fully usable after all those failures.
  EXPECT_EQ(runWithFailureAt(-1, input, report), 0);
}

TEST(AllocationFailure, ACopyOfAProjectThatFindsNoMemoryLeavesNothingOpen) {
  const std::string input = testutil::writeTemp("alloc_copy.inp", kNetwork);
  QTproject* source = nullptr;
  ASSERT_EQ(QTcreateproject(&source), 0);
  ASSERT_EQ(QTuseproject(source), 0);
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("alloc_source.rpt").c_str(), ""), 0);
  const std::string report = testutil::tempPath("alloc_copy.rpt");
  long n = 1;
  for (;; ++n) {
    QTproject* copy = source;
    gFailed = false;
    gCountdown = n;
    const int code = QTcopyproject(source, report.c_str(), "", &copy);
    gCountdown = -1;
    if (!gFailed) {
      ASSERT_EQ(code, 0);
      ASSERT_EQ(QTdeleteproject(copy), 0);
      break;
    }
    EXPECT_EQ(code, TK_ERR_MEMORY) << "allocation " << n;
    EXPECT_EQ(copy, nullptr) << "allocation " << n;
  }
  EXPECT_GT(n, 10);  // the tables, the indexes and the project itself
  // The source runs on, and its thread still has it selected.
  EXPECT_LE(TKsolveH(), 6);
  EXPECT_EQ(TKsolveQ(), 0);
  ASSERT_EQ(QTuseproject(nullptr), 0);
  EXPECT_EQ(QTdeleteproject(source), 0);
}

}  // namespace
