// lifecycle.cpp - the exported calls that open and close a project, run the
// hydraulic and water-quality simulations in one call or step by step, and
// control the report.
//
// Every call is a thin shell: state gates first (they change nothing and are
// not written to the report), then one call into the engine that owns the
// work. Engine failures go to the report through writeErrorMessage and are
// returned. Each exported function runs its body through guarded(), so no
// exception reaches the host.
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_names.h"
#include "files/hydfile.h"
#include "hydraulics/hydraulics.h"
#include "input/input.h"
#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"
#include "queltah.h"
#include "report/report.h"
#include "files/outfile.h"
#include "inpwriter/inpwriter.h"
#include "quality/quality.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

// ---------------------------------------------------------------- stages
// Each stands for one engine call of the quality run, the output file, the
// result report and the input writer.

int openQualityEngine(Project& pr) { return openQuality(pr); }
void initQualityEngine(Project& pr) { initQuality(pr); }
int runQualityEngine(Project& pr, int* t) { return runQuality(pr, t); }
int nextQualityEngine(Project& pr, int* step) { return nextQuality(pr, step); }
int stepQualityEngine(Project& pr, int* timeLeft) { return stepQuality(pr, timeLeft); }
void closeQualityEngine(Project& pr) { closeQuality(pr); }
int openResultsFile(Project& pr) { return openOutputFile(pr); }
int writeResultReport(Project& pr) { return writeReport(pr); }
int writeInputFile(Project& pr, const char* name) { return saveInputFile(pr, name); }

// ---------------------------------------------------------------- helpers

// Whether a name fits a file-name field whole; none fits.
bool fitsFileName(const char* name) {
  return name == nullptr || std::strlen(name) <= static_cast<size_t>(kMaxFileNameLength);
}

void closeFile(std::FILE*& f) {
  if (f != nullptr) std::fclose(f);
  f = nullptr;
}

// Deletes a scratch file and forgets its name, so that a second close
// cannot delete a file created since under the same name.
void deleteScratchFile(char* name) {
  if (name[0] != '\0') std::remove(name);
  name[0] = '\0';
}

// Frees the tables, closes every file and deletes the scratch files. Safe
// when nothing is open and when called twice.
void releaseProject(Project& pr) {
  freeNetworkData(pr);
  freeParseList(pr.patternParseList);
  freeParseList(pr.curveParseList);

  // The statistics scratch file is the output file itself when no statistic
  // is asked for; it is then closed with the output file.
  if (pr.statsScratchFile != pr.outputFile || pr.statsScratchFile == nullptr) {
    closeFile(pr.statsScratchFile);
    deleteScratchFile(pr.statsScratchName);
  }
  pr.statsScratchFile = nullptr;

  closeFile(pr.inputFile);
  if (pr.reportFile == stdout)
    std::fflush(stdout);  // the host's stream: flushed, never closed
  else
    closeFile(pr.reportFile);
  pr.reportFile = nullptr;
  closeFile(pr.hydFile);
  closeFile(pr.outputFile);

  if (pr.hydFileMode == HYD_SCRATCH) deleteScratchFile(pr.hydFileName);
  if (pr.outputFileMode == 2) deleteScratchFile(pr.outputFileName);

  pr.networkOpen = 0;
  pr.hydraulicsOpen = 0;
  pr.hydraulicsSaved = 0;
  pr.qualityOpen = 0;
  pr.resultsSaved = 0;
}

int openProjectFiles(Project& pr, const char* inputName, const char* reportName,
                     const char* outputName) {
  pr.inputFile = nullptr;
  pr.reportFile = nullptr;
  pr.outputFile = nullptr;
  pr.hydFile = nullptr;
  // A name cut to fit would name another file: refused before any is opened.
  if (!fitsFileName(inputName)) return TK_ERR_OPEN_INPUT;
  if (!fitsFileName(reportName)) return TK_ERR_OPEN_REPORT;
  if (!fitsFileName(outputName)) return TK_ERR_OPEN_OUTPUT;
  copyCut(pr.inputFileName, kFileNameSize, inputName);
  copyCut(pr.reportFileName, kFileNameSize, reportName);
  copyCut(pr.outputFileName, kFileNameSize, outputName);
  pr.outputFileMode = pr.outputFileName[0] != '\0' ? 1 : 2;

  // One file under two names would be overwritten by the other's writer.
  if (sameFile(pr.inputFileName, pr.reportFileName) || sameFile(pr.inputFileName, pr.outputFileName) ||
      sameFile(pr.reportFileName, pr.outputFileName))
    return TK_ERR_SAME_FILES;

  pr.inputFile = std::fopen(pr.inputFileName, "r");
  if (pr.inputFile == nullptr) return TK_ERR_OPEN_INPUT;
  if (pr.reportFileName[0] != '\0') {
    pr.reportFile = std::fopen(pr.reportFileName, "w");
    if (pr.reportFile == nullptr) return TK_ERR_OPEN_REPORT;
  } else {
    pr.reportFile = stdout;
  }
  return 0;
}

// Sends "<label> h:mm:ss" of the current hydraulic time to the host.
void reportRunTime(Project& pr, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, clockTime(pr.clockText, pr.hydTime));
  reportProgress(pr, text);
}

// The end of an open once the network is read (`code` its result): the
// files the network names are checked, the hydraulics file to use is
// opened, and the report gets the summary and the starting line.
int finishOpen(Project& pr, int code) {
  if (code == 0) code = checkConfinement(pr);
  if (code == 0) code = checkHydFileName(pr);
  if (code == 0) code = checkSecondReportName(pr);
  if (pr.hydFileMode == HYD_USE && code == 0) code = openHydFile(pr);

  if (code != 0) {
    writeErrorMessage(pr, code);
    return code;
  }
  if (pr.summaryFlag) writeSummary(pr);
  writeDateTimeLine(pr, "分析开始于 %s");
  pr.networkOpen = 1;
  return 0;
}

// ---------------------------------------------------------------- calls

int openProject(Project& pr, const char* inputName, const char* reportName,
                const char* outputName) {
  std::fesetenv(FE_DFL_ENV);
  // A host that opens again without closing: release the earlier project's
  // files and tables rather than lose their handles.
  releaseProject(pr);
  pr.inputErrors.clear();
  pr.messagesToReport = 1;
  pr.reportEnabled = 1;
  pr.networkOpen = 0;
  pr.hydraulicsOpen = 0;
  pr.qualityOpen = 0;
  pr.hydraulicsSaved = 0;
  pr.resultsSaved = 0;
  pr.warningCode = 0;
  pr.orderingUsed = -1;
  // The clocks and the saving switch of the project closed before: a host
  // that steps without initialising starts where a new project would.
  pr.savingResults = 0;
  pr.hydTime = 0;
  pr.nextReportTime = 0;
  pr.hyd.haltFlag = 0;
  pr.qual.qualTime = 0;

  resetNetworkPointers(pr);

  int code = openProjectFiles(pr, inputName, reportName, outputName);
  if (code != 0) {
    writeErrorMessage(pr, code);
    return code;
  }

  writeReportHeading(pr);
  reportProgress(pr, "返回管网数据...");

  code = guarded([&] { return countInputItems(pr); });
  if (code <= 100) code = guarded([&] { return allocNetworkData(pr); });
  if (code <= 100) code = guarded([&] { return getNetworkData(pr); });
  freeParseList(pr.patternParseList);
  freeParseList(pr.curveParseList);

  return finishOpen(pr, code);
}

// Points each key of a copied ID index at the id field of its record in
// the copy's table, where a lookup of the copy must find it.
template <class Record>
void pointIndexAt(IdIndex& index, const std::vector<Record>& records) {
  for (IdBucket& bucket : index.buckets)
    for (IdSlot& slot : bucket.slots)
      if (slot.key != nullptr) slot.key = records[static_cast<size_t>(slot.value)].id;
}

}  // namespace

int copyProject(const Project& from, Project& to, const char* reportName, const char* outputName) {
  if (!from.networkOpen) return TK_ERR_NO_NETWORK;
  std::fesetenv(FE_DFL_ENV);
  // Everything an open reads and the host's edits change, as it is now.
  static_cast<NetworkOptions&>(to) = from;
  static_cast<ReportOptions&>(to) = from;
  to.nodes = from.nodes;
  to.links = from.links;
  to.tanks = from.tanks;
  to.pumps = from.pumps;
  to.valves = from.valves;
  to.controls = from.controls;
  to.patterns = from.patterns;
  to.curves = from.curves;
  to.rules = from.rules;
  to.nodeIndex = from.nodeIndex;
  to.linkIndex = from.linkIndex;
  pointIndexAt(to.nodeIndex, to.nodes);
  pointIndexAt(to.linkIndex, to.links);
  to.nodeCount = from.nodeCount;
  to.junctionCount = from.junctionCount;
  to.tankCount = from.tankCount;
  to.linkCount = from.linkCount;
  to.pipeCount = from.pipeCount;
  to.pumpCount = from.pumpCount;
  to.valveCount = from.valveCount;
  to.controlCount = from.controlCount;
  to.ruleCount = from.ruleCount;
  to.patternCount = from.patternCount;
  to.curveCount = from.curveCount;
  to.reportPeriodCount = from.reportPeriodCount;
  to.maxJunctions = from.maxJunctions;
  to.maxTanks = from.maxTanks;
  to.maxPipes = from.maxPipes;
  to.maxPumps = from.maxPumps;
  to.maxValves = from.maxValves;
  to.maxControls = from.maxControls;
  to.maxRules = from.maxRules;
  to.maxPatterns = from.maxPatterns;
  to.maxCurves = from.maxCurves;
  to.maxNodes = from.maxNodes;
  to.maxLinks = from.maxLinks;
  to.nodeDemand = from.nodeDemand;
  to.nodeHead = from.nodeHead;
  to.nodeQuality = from.nodeQuality;
  to.linkFlow = from.linkFlow;
  to.linkSetting = from.linkSetting;
  to.linkStatus = from.linkStatus;
  to.demandDeficit = from.demandDeficit;
  to.headlossExponent = from.headlossExponent;
  to.unitFactors = from.unitFactors;
  to.reactionsPresent = from.reactionsPresent;
  to.coordinatesEdited = from.coordinatesEdited;
  to.reportEnabled = from.reportEnabled;
  to.progressCallback = from.progressCallback;
  to.orderingMethod = from.orderingMethod;
  to.threadCount = from.threadCount;
  to.confineFiles = from.confineFiles;
  std::memcpy(to.confineFolder, from.confineFolder, sizeof to.confineFolder);
  to.textEncoding = from.textEncoding;
  to.qual.placeLimit = from.qual.placeLimit;
  to.inputErrors = from.inputErrors;
  to.edit = from.edit;

  // Files of its own: the scratch files of the original are not the copy's,
  // and the names the network gives (a hydraulics file to use or save, the
  // second report) are checked as an open checks them.
  if (to.hydFileMode == HYD_SCRATCH) to.hydFileName[0] = '\0';
  to.statsScratchName[0] = '\0';
  int code = openProjectFiles(to, from.inputFileName, reportName, outputName);
  if (code != 0) return code;
  writeReportHeading(to);
  return finishOpen(to, 0);
}

namespace {

int closeProject(Project& pr) {
  if (pr.networkOpen) writeDateTimeLine(pr, "分析终止于 %s");
  // The report's last lines reach the file here, before it is closed.
  const int code = reportLost(pr) ? TK_ERR_WRITE_REPORT : 0;
  releaseProject(pr);
  return code;
}

// The result of a call that may write to the report: 309 when a line it
// wrote was lost, unless the call failed already.
int checkReport(Project& pr, int code) { return reportLost(pr) && code <= 100 ? TK_ERR_WRITE_REPORT : code; }

// 225 when a tank's levels, as the setters left them, are out of the order
// an input must give them in: its file would not reopen.
int checkTankLevels(const Project& pr) {
  for (int i = 1; i <= pr.tankCount; ++i)
    if (pr.tanks[i].area != 0.0 && !tankLevelsInOrder(pr.tanks[i])) return TK_ERR_TANK_LEVELS;
  return 0;
}

int openH(Project& pr) {
  pr.hydraulicsOpen = 0;
  pr.hydraulicsSaved = 0;
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  if (pr.hydFileMode == HYD_USE) return TK_ERR_HYD_FROM_FILE;
  int code = openHydraulics(pr);
  if (code != 0) {
    writeErrorMessage(pr, code);
    return code;
  }
  pr.hydraulicsOpen = 1;
  return 0;
}

int initH(Project& pr, int flag) {
  pr.hydraulicsSaved = 0;
  pr.warningCode = 0;
  if (!pr.hydraulicsOpen) return TK_ERR_HYD_NOT_INIT;
  pr.savingResults = 0;
  int code = 0;
  if (flag % 10 > 0) {
    code = openHydFile(pr);
    if (code != 0)
      writeErrorMessage(pr, code);
    else
      pr.savingResults = 1;
  }
  initHydraulics(pr, flag / 10);
  if (pr.statusReportLevel > 0) writeTableHeading(pr, 0, false);
  return code;
}

int runH(Project& pr, int* t) {
  *t = 0;
  if (!pr.hydraulicsOpen) return TK_ERR_HYD_NOT_INIT;
  int code = runHydraulics(pr, t);
  if (code != 0) writeErrorMessage(pr, code);
  return code;
}

int nextH(Project& pr, int* step) {
  *step = 0;
  if (!pr.hydraulicsOpen) return TK_ERR_HYD_NOT_INIT;
  int code = nextHydraulics(pr, step);
  if (code != 0)
    writeErrorMessage(pr, code);
  else if (pr.savingResults && *step == 0)
    pr.hydraulicsSaved = 1;
  return code;
}

int closeH(Project& pr) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  closeHydraulics(pr);
  pr.hydraulicsOpen = 0;
  return 0;
}

int solveH(Project& pr) {
  int code = openH(pr);
  if (code == 0) code = initH(pr, 1);  // save to the hydraulics file
  if (code == 0) {
    int step = 0;
    do {
      reportRunTime(pr, "水力计算时间为 %s");
      int t = 0;
      step = 0;
      if (code <= 100) code = runH(pr, &t);
      if (code <= 100) code = nextH(pr, &step);
    } while (step > 0);
  }
  closeH(pr);
  // A warning of any step of the run is passed on even when all succeeded.
  return code > pr.warningCode ? code : pr.warningCode;
}

int openQ(Project& pr) {
  pr.qualityOpen = 0;
  pr.resultsSaved = 0;
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  if (!pr.hydraulicsSaved || pr.hydFile == nullptr) return TK_ERR_NO_HYDRAULICS;
  int code = openQualityEngine(pr);
  if (code != 0) {
    writeErrorMessage(pr, code);
    return code;
  }
  pr.qualityOpen = 1;
  return 0;
}

int initQ(Project& pr, int saveFlag) {
  if (!pr.qualityOpen) return TK_ERR_QUAL_NOT_INIT;
  initQualityEngine(pr);
  pr.resultsSaved = 0;
  pr.savingResults = 0;
  if (saveFlag == 0) return 0;
  int code = openResultsFile(pr);
  if (code == 0) pr.savingResults = 1;
  return code;
}

int runQ(Project& pr, int* t) {
  *t = 0;
  if (!pr.qualityOpen) return TK_ERR_QUAL_NOT_INIT;
  int code = runQualityEngine(pr, t);
  if (code != 0) writeErrorMessage(pr, code);
  return code;
}

int nextQ(Project& pr, int* step) {
  *step = 0;
  if (!pr.qualityOpen) return TK_ERR_QUAL_NOT_INIT;
  int code = nextQualityEngine(pr, step);
  if (code != 0)
    writeErrorMessage(pr, code);
  else if (*step == 0 && pr.savingResults)
    pr.resultsSaved = 1;
  return code;
}

int stepQ(Project& pr, int* timeLeft) {
  *timeLeft = 0;
  if (!pr.qualityOpen) return TK_ERR_QUAL_NOT_INIT;
  int code = stepQualityEngine(pr, timeLeft);
  if (code != 0)
    writeErrorMessage(pr, code);
  else if (*timeLeft == 0 && pr.savingResults)
    pr.resultsSaved = 1;
  return code;
}

int closeQ(Project& pr) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  closeQualityEngine(pr);
  pr.qualityOpen = 0;
  return 0;
}

int solveQ(Project& pr) {
  int code = openQ(pr);
  if (code == 0) code = initQ(pr, 1);
  if (pr.qualityType == QUAL_NONE) reportProgress(pr, "将结果保存到文件...");
  if (code == 0) {
    int step = 0;
    do {
      if (pr.qualityType != QUAL_NONE) reportRunTime(pr, "水质计算时间为 %s");
      int t = 0;
      step = 0;
      if (code <= 100) code = runQ(pr, &t);
      if (code <= 100) code = nextQ(pr, &step);
    } while (step > 0);
  }
  closeQ(pr);
  return code;
}

int saveH(Project& pr) {
  if (!pr.hydraulicsSaved) return TK_ERR_NO_HYDRAULICS;
  const uint8_t qualityType = pr.qualityType;
  pr.qualityType = QUAL_NONE;
  int code = solveQ(pr);
  pr.qualityType = qualityType;
  if (code != 0) writeErrorMessage(pr, code);
  return code;
}

int saveHydFile(Project& pr, const char* name) {
  if (pr.hydFile == nullptr || !pr.hydraulicsSaved) return TK_ERR_NO_HYDRAULICS;
  if (name == nullptr) name = "";
  // Copying the file onto itself would empty it: it is already there,
  // whether named the same way or through another spelling or a link.
  if (std::strcmp(name, pr.hydFileName) == 0 || sameFile(name, pr.hydFileName)) return 0;
  // Any other file of the project would be lost.
  if (projectFileNamed(pr, name, kAnyProjectFile)) return TK_ERR_SAME_FILES;
  std::FILE* copy = std::fopen(name, "wb");
  if (copy == nullptr) return TK_ERR_OPEN_HYDFILE;
  const long position = std::ftell(pr.hydFile);
  bool written = std::fflush(pr.hydFile) == 0;
  std::rewind(pr.hydFile);
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, pr.hydFile)) > 0)
    if (std::fwrite(block, 1, n, copy) != n) written = false;
  if (std::ferror(pr.hydFile)) written = false;
  std::clearerr(pr.hydFile);
  if (std::fclose(copy) != 0) written = false;
  if (position >= 0) std::fseek(pr.hydFile, position, SEEK_SET);
  // A copy that could not be written in full is not reported as saved.
  return written ? 0 : TK_ERR_SAVE_RESULTS;
}

int useHydFile(Project& pr, const char* name) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  if (pr.hydraulicsOpen) return TK_ERR_HYD_ACTIVE;
  if (!fitsFileName(name)) return TK_ERR_OPEN_HYDFILE;
  // A scratch file of an earlier run would lose its name here: delete it.
  if (pr.hydFileMode == HYD_SCRATCH && pr.hydFileName[0] != '\0') {
    closeFile(pr.hydFile);
    deleteScratchFile(pr.hydFileName);
  }
  copyCut(pr.hydFileName, kFileNameSize, name);
  pr.hydFileMode = HYD_USE;
  pr.hydraulicsSaved = 1;
  int code = openHydFile(pr);
  if (code != 0) {
    // The rejected file is the host's: close it, never write or delete it.
    closeFile(pr.hydFile);
    pr.hydFileMode = HYD_SCRATCH;
    pr.hydFileName[0] = '\0';
    pr.hydraulicsSaved = 0;
  }
  return code;
}

int writeLineCall(Project& pr, const char* text) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  writeLine(pr, text != nullptr ? text : "");
  return 0;
}

int reportCall(Project& pr) {
  if (!pr.resultsSaved) return TK_ERR_NO_RESULTS;
  int code = writeResultReport(pr);
  if (code != 0) writeErrorMessage(pr, code);
  return code;
}

int resetReport(Project& pr) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  setReportDefaults(pr);
  for (int i = 1; i <= pr.nodeCount; ++i) pr.nodes[i].reportFlag = 0;
  for (int k = 1; k <= pr.linkCount; ++k) pr.links[k].reportFlag = 0;
  return 0;
}

int setReport(Project& pr, const char* line) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  if (line == nullptr) return TK_ERR_FORMAT;
  const size_t n = std::strlen(line);
  if (n > 255) return TK_ERR_FORMAT;
  char copy[256];
  std::memcpy(copy, line, n + 1);
  return parseReportLine(pr, copy) != 0 ? TK_ERR_FORMAT : 0;
}

// A run-control call given no place for its time does nothing.
template <class Call>
int withOut(int* out, Call call) {
  if (out == nullptr) return kNullArgument;
  return call(out);
}

}  // namespace

}  // namespace queltah

using queltah::guarded;
using queltah::Project;
using queltah::theProject;

extern "C" {

int TKquelta(const char* inputName, const char* reportName, const char* outputName,
             TKprogressCallback callback) {
  return guarded([&] {
    Project& pr = theProject();
    pr.progressCallback = callback;
    using queltah::checkReport;
    int code = checkReport(pr, guarded([&] { return queltah::openProject(pr, inputName, reportName, outputName); }));
    if (pr.hydFileMode != queltah::HYD_USE) {
      if (code > 100) {
        queltah::closeProject(pr);
        return code;
      }
      code = checkReport(pr, guarded([&] { return queltah::solveH(pr); }));
    }
    if (code <= 100) {
      code = checkReport(pr, guarded([&] { return queltah::solveQ(pr); }));
      if (code <= 100) code = checkReport(pr, guarded([&] { return queltah::reportCall(pr); }));
    }
    const int closed = queltah::closeProject(pr);
    return code <= 100 && closed != 0 ? closed : code;
  });
}

int TKopen(const char* inputName, const char* reportName, const char* outputName) {
  return guarded([&] {
    queltah::Project& pr = theProject();
    return queltah::checkReport(pr, queltah::openProject(pr, inputName, reportName, outputName));
  });
}

int TKclose(void) {
  return guarded([&] { return queltah::closeProject(theProject()); });
}

int TKsolveH(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::solveH(theProject())); });
}

int TKsaveH(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::saveH(theProject())); });
}

int TKopenH(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::openH(theProject())); });
}

int TKinitH(int flag) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::initH(theProject(), flag)); });
}

int TKrunH(int* time) {
  return guarded([&] {
    const int code = queltah::withOut(time, [&](int* t) { return queltah::runH(theProject(), t); });
    return queltah::checkReport(theProject(), code);
  });
}

int TKnextH(int* step) {
  return guarded([&] {
    const int code = queltah::withOut(step, [&](int* s) { return queltah::nextH(theProject(), s); });
    return queltah::checkReport(theProject(), code);
  });
}

int TKcloseH(void) {
  return guarded([&] { return queltah::closeH(theProject()); });
}

int TKsavehydfile(const char* name) {
  return guarded([&] { return queltah::saveHydFile(theProject(), name); });
}

int TKusehydfile(const char* name) {
  return guarded([&] { return queltah::useHydFile(theProject(), name); });
}

int TKsolveQ(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::solveQ(theProject())); });
}

int TKopenQ(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::openQ(theProject())); });
}

int TKinitQ(int saveFlag) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::initQ(theProject(), saveFlag)); });
}

int TKrunQ(int* time) {
  return guarded([&] {
    const int code = queltah::withOut(time, [&](int* t) { return queltah::runQ(theProject(), t); });
    return queltah::checkReport(theProject(), code);
  });
}

int TKnextQ(int* step) {
  return guarded([&] {
    const int code = queltah::withOut(step, [&](int* s) { return queltah::nextQ(theProject(), s); });
    return queltah::checkReport(theProject(), code);
  });
}

int TKstepQ(int* timeLeft) {
  return guarded([&] {
    const int code = queltah::withOut(timeLeft, [&](int* t) { return queltah::stepQ(theProject(), t); });
    return queltah::checkReport(theProject(), code);
  });
}

int TKcloseQ(void) {
  return guarded([&] { return queltah::closeQ(theProject()); });
}

int TKwriteline(const char* line) {
  return guarded([&] {
    const queltah::HostText text(theProject(), line);
    if (!text.ok()) return TK_ERR_FORMAT;
    return queltah::checkReport(theProject(), queltah::writeLineCall(theProject(), text.c_str()));
  });
}

int TKreport(void) {
  return guarded([&] { return queltah::checkReport(theProject(), queltah::reportCall(theProject())); });
}

int TKresetreport(void) {
  return guarded([&] { return queltah::resetReport(theProject()); });
}

int TKsetreport(const char* line) {
  return guarded([&] {
    const queltah::HostText text(theProject(), line);
    if (!text.ok()) return TK_ERR_FORMAT;
    return queltah::setReport(theProject(), text.c_str());
  });
}

int TKsetstatusreport(int level) {
  return guarded([&] {
    if (level < 0 || level > 2) return TK_ERR_ILLEGAL_VALUE;
    theProject().statusReportLevel = static_cast<uint8_t>(level);
    return 0;
  });
}

int TKsaveinpfile(const char* name) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    // The input itself may be saved over (it has been read); no file the
    // project writes or reads back may.
    using namespace queltah;
    if (name != nullptr && projectFileNamed(pr, name, kAnyProjectFile & ~kInputFile)) return TK_ERR_SAME_FILES;
    // A file that would not reopen is not written.
    if (const int code = checkTankLevels(pr)) return code;
    return writeInputFile(pr, name);
  });
}

}  // extern "C"
