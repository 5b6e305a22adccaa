// runner.h - the pieces of the command-line runner, one file per concern:
// options.cpp (command line), text.cpp (GBK and UTF-8), messages.cpp (what
// the terminal is told), progress.cpp, signals.cpp (stopping), analysis.cpp
// (the analysis in the order of the one-call analysis), check.cpp (--check)
// and main.cpp. The runner is a host like any other: it uses the public
// headers and the shared library only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "queltah_projects.h"

namespace runner {

// Exit statuses.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCheckFailed = 3;

// ---- options.cpp

extern const char* const kUsage;

struct Options {
  bool quiet = false;
  bool utf8 = false;  // --utf8: a GBK report converted to UTF-8
  int encoding = 0;   // --encoding: QT_ENCODING_GBK or QT_ENCODING_UTF8
  bool check = false;
  int solver = QT_ORDER_AUTO;  // or QT_ORDER_LITERAL, QT_ORDER_LARGE
  int threads = 0;  // of the large-network solver; 0 as the hardware has
  std::vector<std::string> operands;
};

enum class Parse { Run, Exit0, Usage };

Parse parseArguments(int argc, char** argv, Options* opt);

// ---- text.cpp

std::string utf8(const std::string& gbk);
std::string gbk(const std::string& utf8Text);
// Copies GBK text from `in` to `out` as UTF-8. False when a write failed.
bool convertToUtf8(std::FILE* in, std::FILE* out);
// Rewrites the GBK file `path` in UTF-8, keeping its permissions; a file
// that is not a regular one is left as it is. Empty on success, else why not.
std::string rewriteAsUtf8(const std::string& path);

// ---- messages.cpp

// The files of one run: the report the library writes (a scratch file when
// a GBK report goes to standard output in UTF-8, or when --check names
// none). `utf8Library`: the project speaks UTF-8 (--encoding utf-8), so its
// IDs, input-error texts and report are UTF-8 already and its TKwriteline
// takes UTF-8.
struct Files {
  std::string input, report, output;
  std::string libraryReport;
  bool scratchReport = false;
  bool utf8Library = false;
};

// A text the library gave, for the terminal (UTF-8).
std::string shown(const Files& files, const std::string& libraryText);
// A UTF-8 text, as the library takes it.
std::string forLibrary(const Files& files, const std::string& utf8Text);

std::string errorText(int code);
void say(const std::string& text);
std::string hms(long seconds);
// Creates an empty scratch file qt-<pid>-XXXXXX.tmp in TMPDIR (else /tmp),
// which a later run removes once this process is gone: its descriptor, or
// -1 with errno set. *path receives its name.
int makeScratchFile(std::string* path);
bool makeScratchReport(Files* files);
// Explains a failed open or run on the terminal.
// `failedFile`: the file a file error concerns when it is none of `files`
// (empty when no scratch name could be made); `statisticsFile`: the scratch
// file of the time statistics, when the run made one.
void explainFailure(int code, const Files& files, const std::string& failedFile, const std::string& statisticsFile);

// ---- progress.cpp

class Progress {
 public:
  explicit Progress(bool enabled);
  // A new stage; `timed` stages show the share of simulated time done.
  void stage(const char* name, bool timed);
  void at(double fraction);
  // Clears the terminal line.
  void done();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(bool force);

  bool enabled_;
  bool terminal_;
  bool drawn_ = false;
  bool timed_ = false;
  const char* name_ = "";
  int percent_ = -1;
  double fraction_ = 0.0;
  Clock::time_point start_, stageStart_, lastDraw_;
};

// ---- signals.cpp

// SIGINT and SIGTERM ask the run to stop at the next time step; a second one
// ends the process at once.
void catchStopSignals();
// The scratch files a second signal deletes, and names, before the process
// ends: the project's (empty names for none) and the runner's own report.
void noteScratchFiles(const std::vector<std::string>& names);
bool stopRequested();
int stopSignal();  // the signal that asked to stop, 0 if none
const char* signalName(int signal);

// ---- analysis.cpp

struct Outcome {
  int error = 0;       // first code above 100
  int warning = 0;     // largest warning code of the hydraulics
  bool stopped = false;
  bool refused = false;  // nothing to do, and the terminal was told why
  bool checkFailed = false;
  std::string secondReport;  // the [REPORT] FILE the tables went to, if any
  std::string failedFile;    // the file a file error concerns, when not one of Files
  std::string statisticsFile;  // the scratch file of the time statistics, if the run made one
};

// Where a signal stopped the run: the stage (its report word) and the
// simulated time.
struct StopPoint {
  const char* stage = nullptr;
  int time = 0;
};

// Called after each run call of a stage that did not fail, with the
// instant's time and result code.
using InstantHook = std::function<void(int time, int code)>;

// Alternates a stage's run and next calls until the step is 0, as the
// one-call stages do, or until a signal asks to stop after a step. Returns
// the first code above 100, else the last one.
int stepThrough(int (*run)(int*), int (*next)(int*), const char* stage, int duration,
                Progress& progress, Outcome* out, StopPoint* stop,
                const InstantHook& atInstant = nullptr);

// Records a failed call's code, and the files it concerns, while the
// project is still open.
void noteFailure(int code, Outcome* out);

// Writes the report line saying that the run was stopped.
void writeStoppedLine(const Files& files, const char* stage, int time);

// The analysis, in the order of the one-call analysis.
Outcome analyse(const Files& files, Progress& progress);

// ---- check.cpp

// --check: the hydraulics, judged at each reporting instant.
Outcome check(const Files& files, Progress& progress);

}  // namespace runner
