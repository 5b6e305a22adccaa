// host_queries.cpp - what a host needs to know about the open project
// beyond queltah.h: how it gets its hydraulics file, where the tables of its
// report go, how well its current hydraulic instant is solved, and the
// words and factors of the flow units.
#include <algorithm>
#include <cstring>
#include <string>

#include "hydraulics/solution_checker.h"
#include "network/project.h"
#include "network/texts.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

// QTgethydfilemode hands out the project's mode as it stands, so the two sets of values must
// agree; a mismatch stops the build.
static_assert(QT_HYD_USE == HYD_USE && QT_HYD_SAVE == HYD_SAVE && QT_HYD_SCRATCH == HYD_SCRATCH,
              "the public hydraulics file modes are the project's");
// The added one is the terminating null.
static_assert(QT_MAXFILENAME + 1 == kFileNameSize, "a host's file name buffer holds any name");
// This lets QTgetflowunitsinfo use the public unit code directly as a table index.
static_assert(TK_CMD + 1 == kFlowUnitsCount && CMD == TK_CMD, "the public flow units are the table's");

}  // namespace queltah

using namespace queltah;

extern "C" {

int QTgethydfilemode(int* mode) {
  if (mode == nullptr) return TK_ERR_FORMAT;
  *mode = 0;
  const Project& pr = theProject();
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  *mode = pr.hydFileMode;
  return 0;
}

// The name is emptied before the network check, so the host never reads stale text after that
// error.
int QTgetreportfile(char* name, int size) {
  if (name == nullptr || size < 1) return TK_ERR_FORMAT;
  name[0] = '\0';
  const Project& pr = theProject();
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  copyCut(name, static_cast<size_t>(size), pr.reportFileName2);
  return 0;
}

int QTgetflowunitsinfo(int units, char* word, char* label, double* perCfs) {
  if (units < 0 || units >= kFlowUnitsCount) return TK_ERR_PARAM_CODE;
  const FlowUnitRecord& unit = flowUnitTable[units];
  // Each output is optional and skipped when null. The word and label buffers must each hold
  // QT_MAXUNITSWORD + 1 characters, since no size is passed in.
  if (word != nullptr) copyCut(word, QT_MAXUNITSWORD + 1, unit.word);
  if (label != nullptr) copyCut(label, QT_MAXUNITSWORD + 1, unit.label);
  if (perCfs != nullptr) *perCfs = unit.perCfs;
  return 0;
}

int QTsetconfinement(int on, const char* folder) {
  if (on != 0 && on != 1) return TK_ERR_PARAM_CODE;
  if (folder == nullptr) folder = "";
  const size_t n = std::strlen(folder);
  // The length is checked before anything is stored, so a refused folder leaves both the switch
  // and the old folder as they were. A null folder counts as an empty one.
  if (n > static_cast<size_t>(QT_MAXFILENAME)) return TK_ERR_FORMAT;
  Project& pr = theProject();
  pr.confineFiles = static_cast<uint8_t>(on);
  std::memcpy(pr.confineFolder, folder, n + 1);
  return 0;
}

int QTgetfilename(int file, char* name, int size) {
  if (name == nullptr || size < 1) return TK_ERR_FORMAT;
  name[0] = '\0';
  const Project& pr = theProject();
  // An unknown file code selects no name and is reported as a wrong parameter. No open network is
  // required here.
  const char* held = file == QT_FILE_HYDRAULICS   ? pr.hydFileName
                     : file == QT_FILE_OUTPUT     ? pr.outputFileName
                     : file == QT_FILE_STATISTICS ? pr.statsScratchName
                                                  : nullptr;
  if (held == nullptr) return TK_ERR_PARAM_CODE;
  copyCut(name, static_cast<size_t>(size), held);
  return 0;
}

int QTchecksolution(QTsolutioncheck* check) {
  if (check == nullptr) return TK_ERR_FORMAT;
  *check = QTsolutioncheck{};
  return guarded([&] {
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!pr.hydraulicsOpen) return TK_ERR_HYD_NOT_INIT;
    const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
    const std::string failed = solcheck::failedCriteria(rep, pr.accuracy);
    // Flow sum and imbalance are scaled to the user's flow units. The relative flow error is a
    // ratio and is passed on unscaled.
    const double flowFactor = pr.unitFactors[FLOW];
    check->accuracy = pr.accuracy;
    check->flowSum = rep.flowSum * flowFactor;
    check->imbalance = rep.continuity.value * flowFactor;
    check->imbalanceNode = rep.continuity.index;
    check->flowError = rep.relativeFlowError();
    copyCut(check->failed, sizeof check->failed, failed.c_str());
    return 0;
  });
}

}  // extern "C"
