// analysis.cpp - the analysis driven through the step-by-step calls in the
// order of the one-call analysis, so that its files are the same, while the
// runner shows its progress and can stop between time steps.
#include <strings.h>

#include <algorithm>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "runner.h"

namespace runner {

// Writes the report line saying that the run was stopped.
void writeStoppedLine(const Files& files, const char* stage, int time) {
  std::string line = "运行被中断 (" + std::string(signalName(stopSignal())) + ")";
  if (stage != nullptr) line += "，" + std::string(stage) + "时间为 " + hms(time);
  line += "。";
  TKwriteline(forLibrary(files, line).c_str());
}

// Share of the simulated time reached at time t.
namespace {

std::string projectFileName(int file) {
  char name[QT_MAXFILENAME + 1] = "";
  QTgetfilename(file, name, sizeof name);
  return name;
}

// The file a file error of the open project concerns, when it is none the
// command line named: a second report, a hydraulics or scratch file.
std::string failedFileName(int code) {
  if (code == TK_ERR_OPEN_REPORT) {
    char second[QT_MAXFILENAME + 1] = "";
    QTgetreportfile(second, sizeof second);
    return second;
  }
  // The statistics' scratch file is made only once the output file is open.
  if (code == TK_ERR_OPEN_OUTPUT) {
    const std::string statistics = projectFileName(QT_FILE_STATISTICS);
    return statistics.empty() ? projectFileName(QT_FILE_OUTPUT) : statistics;
  }
  if (code == TK_ERR_OPEN_HYDFILE) return projectFileName(QT_FILE_HYDRAULICS);
  return "";
}

// Tells the signal handler which scratch files the project has made.
void noteProjectScratchFiles(const Files& files) {
  int mode = QT_HYD_SCRATCH;
  QTgethydfilemode(&mode);
  noteScratchFiles({mode == QT_HYD_SCRATCH ? projectFileName(QT_FILE_HYDRAULICS) : std::string(),
                    files.output.empty() ? projectFileName(QT_FILE_OUTPUT) : std::string(),
                    projectFileName(QT_FILE_STATISTICS),
                    files.scratchReport ? files.libraryReport : std::string()});
}

double share(int t, int duration) { return duration > 0 ? static_cast<double>(t) / duration : 1.0; }

}  // namespace

void noteFailure(int code, Outcome* out) {
  out->error = code;
  out->failedFile = failedFileName(code);
  out->statisticsFile = projectFileName(QT_FILE_STATISTICS);
}

int stepThrough(int (*run)(int*), int (*next)(int*), const char* stage, int duration,
                Progress& progress, Outcome* out, StopPoint* stop, const InstantHook& atInstant) {
  int code = 0, step = 0;
  do {
    int t = 0;
    step = 0;
    if (code <= 100) code = run(&t);
    if (code > 0 && code <= 100) out->warning = std::max(out->warning, code);
    if (atInstant && code <= 100) atInstant(t, code);
    if (code <= 100) code = next(&step);
    progress.at(step > 0 ? share(t, duration) : 1.0);
    if (step > 0 && stopRequested()) {
      stop->stage = stage;
      stop->time = t;
      break;
    }
  } while (step > 0);
  return code;
}

// The analysis, in the order of the one-call analysis.
Outcome analyse(const Files& files, Progress& progress) {
  Outcome out;
  progress.stage("reading the input", false);
  int code = TKopen(files.input.c_str(), files.libraryReport.c_str(), files.output.c_str());
  int duration = 0;
  TKgettimeparam(TK_DURATION, &duration);
  // An input that uses a saved hydraulics file has no hydraulic run.
  int hydFileMode = QT_HYD_SCRATCH;
  QTgethydfilemode(&hydFileMode);
  const bool usesHydFile = hydFileMode == QT_HYD_USE;
  StopPoint stop;
  if (code <= 100 && !usesHydFile && !stopRequested()) {
    progress.stage("hydraulics", true);
    code = TKopenH();
    if (code == 0) code = TKinitH(TK_SAVE);
    noteProjectScratchFiles(files);
    if (code == 0) code = stepThrough(TKrunH, TKnextH, "水力计算", duration, progress, &out, &stop);
    TKcloseH();
  }
  if (code <= 100 && !stopRequested()) {
    int quality = TK_NONE, traceNode = 0;
    TKgetqualtype(&quality, &traceNode);
    progress.stage(quality == TK_NONE ? "saving the results" : "water quality", true);
    code = TKopenQ();
    if (code == 0) code = TKinitQ(1);
    noteProjectScratchFiles(files);
    if (code == 0) code = stepThrough(TKrunQ, TKnextQ, "水质计算", duration, progress, &out, &stop);
    TKcloseQ();
  }
  bool reported = false;
  if (code <= 100 && !stopRequested()) {
    progress.stage("writing the report", false);
    code = TKreport();
    reported = true;
    // The tables go to a second report file when the input names one other
    // than the input and the report.
    char second[QT_MAXFILENAME + 1] = "";
    QTgetreportfile(second, sizeof second);
    if (code <= 100 && second[0] != '\0' && strcasecmp(second, files.input.c_str()) != 0 &&
        strcasecmp(second, files.libraryReport.c_str()) != 0)
      out.secondReport = second;
  }
  if (code > 100) {
    noteFailure(code, &out);
  } else if (!reported) {  // stopped before the report was written
    out.stopped = true;
    writeStoppedLine(files, stop.stage, stop.time);
  }
  TKclose();
  noteScratchFiles({files.scratchReport ? files.libraryReport : std::string()});
  progress.done();
  return out;
}

}  // namespace runner
