// queltah - command-line runner: analyses one network input file and writes
// its report, or checks its hydraulic solution.
//
//   queltah [OPTIONS] INPUT REPORT [OUTPUT]
//   queltah --check [OPTIONS] INPUT [REPORT]
//
// The analysis is driven through the step-by-step calls in the order of the
// one-call analysis, so that its files are the same, while the runner shows
// its progress and stops cleanly on SIGINT or SIGTERM between time steps.
// The library's texts are GBK; texts for the terminal are converted to UTF-8.
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "solution_checker.h"

namespace {

// Exit statuses.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCheckFailed = 3;

const char* const kUsage =
    "usage: queltah [OPTIONS] INPUT REPORT [OUTPUT]\n"
    "       queltah --check [OPTIONS] INPUT [REPORT]\n"
    "\n"
    "Analyses the network in INPUT and writes the report to REPORT (an empty\n"
    "REPORT name writes it to standard output). OUTPUT names the binary output\n"
    "file. The analysis runs the hydraulic simulation (its status log and\n"
    "warnings go to the report), then the water-quality simulation, which fills\n"
    "the output file (a scratch file unless OUTPUT is given), and then adds the\n"
    "energy table and the result tables that the input asks for to the report.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the library's version and exit\n"
    "  -q, --quiet    show no progress\n"
    "      --utf8     write the report (and a [REPORT] FILE) in UTF-8, not GBK\n"
    "      --check    run the hydraulics of INPUT and check, at each reporting\n"
    "                 instant, junction continuity and the head losses of the\n"
    "                 links against the accuracy (the report goes to REPORT, or\n"
    "                 to a scratch file)\n"
    "  --             end of the options\n"
    "\n"
    "Progress goes to standard error: one self-updating line on a terminal,\n"
    "else a line per percent of the simulated time; none when the report goes\n"
    "to the terminal.\n"
    "\n"
    "Exit status:\n"
    "  0    success, also when the hydraulics end with a warning (a note is\n"
    "       printed; the report has the details)\n"
    "  1    the analysis failed (the error and the report's error lines are\n"
    "       printed)\n"
    "  2    wrong options or arguments\n"
    "  3    --check: a balanced reporting instant failed the check\n"
    "  130  stopped by SIGINT (143: by SIGTERM); the report says so\n";

// ---- text conversion

// Converts a whole text between code pages; bytes that do not convert become
// U+FFFD (to UTF-8) or '?'.
std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  const bool toUtf8 = std::strcmp(to, "UTF-8") == 0;
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += toUtf8 ? "\xEF\xBF\xBD" : "?";
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

std::string utf8(const std::string& gbk) { return convert(gbk, "UTF-8", "GBK"); }
std::string gbk(const std::string& utf8Text) { return convert(utf8Text, "GBK", "UTF-8"); }

// Copies GBK text from `in` to `out` as UTF-8, in blocks; a character cut by
// a block's end is carried into the next. False when a write failed.
bool convertToUtf8(std::FILE* in, std::FILE* out) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char inBuffer[65536];
  char outBuffer[4 * sizeof inBuffer];
  size_t held = 0;  // bytes of a cut character from the previous block
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(inBuffer + held, 1, sizeof inBuffer - held, in);
    const bool atEnd = n == 0;
    size_t inLeft = held + n;
    char* inPtr = inBuffer;
    char* outPtr = outBuffer;
    size_t outLeft = sizeof outBuffer;
    while (inLeft > 0) {
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
      if (errno == EINVAL && !atEnd) break;  // cut character: wait for the rest
      std::memcpy(outPtr, "\xEF\xBF\xBD", 3);  // an invalid byte
      outPtr += 3;
      outLeft -= 3;
      ++inPtr;
      --inLeft;
    }
    if (std::fwrite(outBuffer, 1, outPtr - outBuffer, out) != static_cast<size_t>(outPtr - outBuffer))
      ok = false;
    std::memmove(inBuffer, inPtr, inLeft);
    held = inLeft;
    if (atEnd) break;
  }
  iconv_close(cd);
  return ok;
}

// Rewrites the GBK file `path` in UTF-8 (through a sibling file renamed over
// it, keeping its permissions).
bool rewriteAsUtf8(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::string tmp = path + ".utf8-XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    std::fclose(in);
    return false;
  }
  struct stat st;
  if (fstat(fileno(in), &st) == 0) fchmod(fd, st.st_mode & 07777);
  std::FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr && convertToUtf8(in, out);
  std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

// ---- messages

std::string errorText(int code) {
  char text[256] = {};
  if (TKgeterror(code, text, sizeof text) != 0) return "error " + std::to_string(code);
  return utf8(text);
}

void say(const std::string& text) { std::fprintf(stderr, "queltah: %s\n", text.c_str()); }

std::string hms(long seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Why `path` cannot be written: the error of opening it (or, when it does not
// exist, of its folder).
std::string whyNotWritable(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd >= 0) {
    close(fd);
    return "cannot be written";
  }
  if (errno != ENOENT) return std::strerror(errno);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "cannot be created";
}

// Prints the error lines of a GBK report (each message and the input line
// that follows it) in UTF-8; the line repeating `skip` is left out.
void printReportErrors(const std::string& report, const std::string& skip) {
  std::FILE* f = std::fopen(report.c_str(), "rb");
  if (f == nullptr) return;
  const std::string prefixes[] = {gbk("输入错误 "), gbk("系统错误 "), gbk("文件错误 ")};
  constexpr int kMaxLines = 40;
  int printed = 0, more = 0;
  bool afterMessage = false;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t start = line.find_first_not_of(' ');
    const std::string text = start == std::string::npos ? "" : line.substr(start);
    bool message = false;
    for (const std::string& p : prefixes) message = message || text.compare(0, p.size(), p) == 0;
    std::string shown;
    if (message) {
      if (utf8(text) != skip) shown = "  " + utf8(text);
    } else if (afterMessage && !text.empty()) {
      shown = "    " + utf8(text);  // the offending input line
    }
    afterMessage = message;
    if (shown.empty()) continue;
    if (printed < kMaxLines) {
      std::fprintf(stderr, "%s\n", shown.c_str());
      ++printed;
    } else {
      ++more;
    }
  }
  std::fclose(f);
  if (more > 0) std::fprintf(stderr, "  ... and %d more lines\n", more);
}

// ---- progress

class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled), terminal_(isatty(STDERR_FILENO) == 1) {
    start_ = Clock::now();
  }

  // A new stage; `timed` stages show the share of simulated time done.
  void stage(const char* name, bool timed) {
    name_ = name;
    timed_ = timed;
    stageStart_ = Clock::now();
    percent_ = -1;
    fraction_ = 0.0;
    draw(true);
  }

  void at(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    draw(false);
  }

  // Clears the terminal line.
  void done() {
    if (enabled_ && terminal_ && drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  }

  void draw(bool force) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::floor(fraction_ * 100.0));
    if (!terminal_) {
      // One plain line per stage and per percent reached.
      if (!force && (!timed_ || percent <= percent_)) return;
      percent_ = percent;
      if (timed_)
        std::fprintf(stderr, "queltah: %s %d%%\n", name_, percent);
      else
        std::fprintf(stderr, "queltah: %s\n", name_);
      return;
    }
    // Redrawn at most five times a second.
    const Clock::time_point now = Clock::now();
    if (!force && drawn_ && std::chrono::duration<double>(now - lastDraw_).count() < 0.2) return;
    lastDraw_ = now;
    drawn_ = true;
    const long elapsed = std::lround(since(start_));
    std::string line = std::string("queltah: ") + name_;
    char part[96];
    if (timed_) {
      std::snprintf(part, sizeof part, " %3d%%", percent);
      line += part;
    }
    std::snprintf(part, sizeof part, "  elapsed %s", hms(elapsed).c_str());
    line += part;
    const double inStage = since(stageStart_);
    if (timed_ && fraction_ > 0.0 && fraction_ < 1.0 && inStage > 1.0) {
      const long left = std::lround(inStage * (1.0 - fraction_) / fraction_);
      std::snprintf(part, sizeof part, "  left ~%s", hms(left).c_str());
      line += part;
    }
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
  }

  bool enabled_;
  bool terminal_;
  bool drawn_ = false;
  bool timed_ = false;
  const char* name_ = "";
  int percent_ = -1;
  double fraction_ = 0.0;
  Clock::time_point start_, stageStart_, lastDraw_;
};

// ---- stopping

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int signal) { gStopSignal = signal; }

// SIGINT and SIGTERM ask the run to stop at the next time step; a second one
// ends the process at once.
void catchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return gStopSignal != 0; }

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// ---- command line

struct Options {
  bool quiet = false;
  bool utf8 = false;
  bool check = false;
  std::vector<std::string> operands;
};

enum class Parse { Run, Exit0, Usage };

Parse parseArguments(int argc, char** argv, Options* opt) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      opt->operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return Parse::Exit0;
    } else if (arg == "--version") {
      int v = 0;
      TKgetversion(&v);
      std::printf("queltah %d.%d.%d\n", v / 10000, v / 100 % 100, v % 100);
      return Parse::Exit0;
    } else if (arg == "-q" || arg == "--quiet") {
      opt->quiet = true;
    } else if (arg == "--utf8") {
      opt->utf8 = true;
    } else if (arg == "--check") {
      opt->check = true;
    } else {
      say("unknown option '" + arg + "'");
      return Parse::Usage;
    }
  }
  const size_t n = opt->operands.size();
  const bool countOk = opt->check ? n >= 1 && n <= 2 : n >= 2 && n <= 3;
  if (!countOk) {
    say(opt->check ? "--check takes INPUT and an optional REPORT"
                   : "INPUT and REPORT are needed, and at most an OUTPUT besides");
    return Parse::Usage;
  }
  return Parse::Run;
}

// ---- the run

// The files of one run: the report the library writes (a scratch file when
// the report goes to standard output in UTF-8, or when --check names none).
struct Files {
  std::string input, report, output;
  std::string libraryReport;
  bool scratchReport = false;
};

bool makeScratchReport(Files* files) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/queltah-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    say("cannot create a scratch report file: " + std::string(std::strerror(errno)));
    return false;
  }
  close(fd);
  files->libraryReport = path;
  files->scratchReport = true;
  return true;
}

// Explains a failed open or run on the terminal.
void explainFailure(int code, const Files& files) {
  const std::string message = errorText(code);
  say(message);
  switch (code) {
    case 301:
      say("the input, report and output must be different files");
      break;
    case 302: {
      std::FILE* f = std::fopen(files.input.c_str(), "r");
      const std::string why = f == nullptr ? std::strerror(errno) : "it cannot be read";
      if (f != nullptr) std::fclose(f);
      say("cannot open the input file '" + files.input + "': " + why);
      break;
    }
    case 303:
      say("cannot create the report file '" + files.report + "': " + whyNotWritable(files.report));
      break;
    case 304:
      if (!files.output.empty())
        say("cannot create the output file '" + files.output + "': " + whyNotWritable(files.output));
      break;
    default:
      break;
  }
  // The report holds nothing when a file could not be opened.
  if (files.libraryReport.empty() || (code >= 301 && code <= 303)) return;
  printReportErrors(files.libraryReport, message);
  if (!files.scratchReport) say("see the report '" + files.report + "'");
}

// Writes the report line saying that the run was stopped.
void writeStoppedLine(const char* stage, int time) {
  std::string line = "运行被中断 (" + std::string(signalName(gStopSignal)) + ")";
  if (stage != nullptr) line += "，" + std::string(stage) + "时间为 " + hms(time);
  line += "。";
  TKwriteline(gbk(line).c_str());
}

struct Outcome {
  int error = 0;       // first code above 100
  int warning = 0;     // largest warning code of the hydraulics
  bool stopped = false;
  bool checkFailed = false;
  std::string secondReport;  // the [REPORT] FILE the tables went to, if any
};

// Share of the simulated time reached at time t.
double share(int t, int duration) { return duration > 0 ? static_cast<double>(t) / duration : 1.0; }

// Where a signal stopped the run: the stage (its report word) and the
// simulated time.
struct StopPoint {
  const char* stage = nullptr;
  int time = 0;
};

// Alternates a stage's run and next calls until the step is 0, as the
// one-call stages do, or until a signal asks to stop after a step. Returns
// the first code above 100, else the last one.
int stepThrough(int (*run)(int*), int (*next)(int*), const char* stage, int duration,
                Progress& progress, Outcome* out, StopPoint* stop) {
  int code = 0, step = 0;
  do {
    int t = 0;
    step = 0;
    if (code <= 100) code = run(&t);
    if (code > 0 && code <= 100) out->warning = std::max(out->warning, code);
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
  const bool usesHydFile = queltah::theProject().hydFileMode == queltah::HYD_USE;
  StopPoint stop;
  if (code <= 100 && !usesHydFile && !stopRequested()) {
    progress.stage("hydraulics", true);
    code = TKopenH();
    if (code == 0) code = TKinitH(TK_SAVE);
    if (code == 0) code = stepThrough(TKrunH, TKnextH, "水力计算", duration, progress, &out, &stop);
    TKcloseH();
  }
  if (code <= 100 && !stopRequested()) {
    int quality = TK_NONE, traceNode = 0;
    TKgetqualtype(&quality, &traceNode);
    progress.stage(quality == TK_NONE ? "saving the results" : "water quality", true);
    code = TKopenQ();
    if (code == 0) code = TKinitQ(1);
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
    const std::string second = queltah::theProject().reportFileName2;
    if (code <= 100 && !second.empty() && strcasecmp(second.c_str(), files.input.c_str()) != 0 &&
        strcasecmp(second.c_str(), files.libraryReport.c_str()) != 0)
      out.secondReport = second;
  }
  if (code > 100) {
    out.error = code;
  } else if (!reported) {  // stopped before the report was written
    out.stopped = true;
    writeStoppedLine(stop.stage, stop.time);
  }
  TKclose();
  progress.done();
  return out;
}

bool isReportingInstant(int t, int reportStart, int reportStep) {
  if (t < reportStart) return false;
  return reportStep <= 0 || (t - reportStart) % reportStep == 0;
}

// --check: the hydraulics, judged at each reporting instant.
Outcome check(const Files& files, Progress& progress) {
  Outcome out;
  progress.stage("reading the input", false);
  int code = TKopen(files.input.c_str(), files.libraryReport.c_str(), "");
  const queltah::Project& pr = queltah::theProject();
  if (code <= 100 && pr.hydFileMode == queltah::HYD_USE) {
    progress.done();
    say("'" + files.input + "' uses a saved hydraulics file: there is no hydraulic run to check");
    TKclose();
    out.error = 107;
    return out;
  }
  int duration = 0, reportStart = 0, reportStep = 0;
  TKgettimeparam(TK_DURATION, &duration);
  TKgettimeparam(TK_REPORTSTART, &reportStart);
  TKgettimeparam(TK_REPORTSTEP, &reportStep);
  int checked = 0, failed = 0, unbalanced = 0;
  if (code <= 100 && !stopRequested()) {
    progress.stage("checking the hydraulics", true);
    code = TKopenH();
    if (code == 0) code = TKinitH(TK_NOSAVE);
    const double flowFactor = pr.unitFactors[queltah::FLOW];
    static const char* const kFlowUnits[] = {"CFS", "GPM", "MGD", "IMGD", "AFD",
                                             "LPS", "LPM", "MLD", "CMH", "CMD"};
    int units = 0;
    TKgetflowunits(&units);
    const char* unitName = units >= 0 && units < 10 ? kFlowUnits[units] : "";
    if (code == 0) {
      std::printf("queltah: hydraulics of '%s' against the accuracy %g\n", files.input.c_str(),
                  pr.accuracy);
      std::printf("%10s  %-22s %-15s %-12s %s\n", "time", "worst imbalance", "at junction",
                  "flow error *", "result");
      int step = 0;
      do {
        int t = 0;
        step = 0;
        code = TKrunH(&t);
        if (code > 0 && code <= 100) out.warning = std::max(out.warning, code);
        if (code <= 100 && isReportingInstant(t, reportStart, reportStep)) {
          progress.done();
          if (code == 1) {
            ++unbalanced;
            std::printf("%10s  unbalanced: not checked\n", hms(t).c_str());
          } else {
            const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
            const std::string failures = solcheck::failedCriteria(rep, pr.accuracy);
            const solcheck::Worst& worst = rep.continuity;
            char imbalance[40];
            std::snprintf(imbalance, sizeof imbalance, "%.3e %s", worst.value * flowFactor, unitName);
            std::printf("%10s  %-22s %-15s %-12.3e %s\n", hms(t).c_str(), imbalance,
                        worst.index > 0 ? pr.nodes[worst.index].id : "-", rep.relativeFlowError(),
                        failures.empty() ? "ok" : ("FAILED: " + failures).c_str());
            ++checked;
            if (!failures.empty()) ++failed;
          }
          std::fflush(stdout);
        }
        if (code <= 100) code = TKnextH(&step);
        progress.at(step > 0 ? share(t, duration) : 1.0);
        if (step > 0 && stopRequested()) {
          out.stopped = true;
          writeStoppedLine("水力计算", t);
          break;
        }
      } while (step > 0 && code <= 100);
    }
    TKcloseH();
  }
  if (code > 100) out.error = code;
  TKclose();
  progress.done();
  if (out.error == 0 && !out.stopped) {
    std::printf("imbalance: inflow - outflow - demand beyond the rounding the solved heads\n"
                "carry into the flows; * the flow error implied by the head losses, as a\n"
                "share of the flow sum\n"
                "queltah: %d reporting instants checked, %d failed; %d unbalanced, not checked\n",
                checked, failed, unbalanced);
  }
  out.checkFailed = failed > 0;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  switch (parseArguments(argc, argv, &opt)) {
    case Parse::Exit0:
      return 0;
    case Parse::Usage:
      std::fputs(kUsage, stderr);
      return kExitUsage;
    case Parse::Run:
      break;
  }
  Files files;
  files.input = opt.operands[0];
  files.report = opt.operands.size() > 1 ? opt.operands[1] : "";
  files.output = !opt.check && opt.operands.size() > 2 ? opt.operands[2] : "";
  files.libraryReport = files.report;
  // The library writes GBK: a report for standard output in UTF-8, or one
  // that --check keeps to itself, goes through a scratch file.
  const bool reportToStdout = files.report.empty() && !opt.check;
  if ((files.report.empty() && (opt.utf8 || opt.check)) && !makeScratchReport(&files)) return kExitFailed;

  catchStopSignals();
  // A report written to the terminal as it goes would mix with the progress line.
  const bool reportOnTerminal = reportToStdout && !opt.utf8 && isatty(STDOUT_FILENO) == 1;
  Progress progress(!opt.quiet && !reportOnTerminal);
  const Outcome out = opt.check ? check(files, progress) : analyse(files, progress);

  if (out.error > 0 && out.error != 107) explainFailure(out.error, files);
  if (opt.utf8 && !(out.error == 303 || out.error == 301 || out.error == 302)) {
    if (reportToStdout) {
      std::FILE* f = std::fopen(files.libraryReport.c_str(), "rb");
      if (f != nullptr) {
        convertToUtf8(f, stdout);
        std::fclose(f);
      }
    } else if (!files.scratchReport && !rewriteAsUtf8(files.report)) {
      say("cannot rewrite the report '" + files.report + "' in UTF-8");
    }
    if (!out.secondReport.empty() && !rewriteAsUtf8(out.secondReport))
      say("cannot rewrite the report '" + out.secondReport + "' in UTF-8");
  }
  if (files.scratchReport) std::remove(files.libraryReport.c_str());

  if (out.stopped) {
    say(std::string("stopped by ") + signalName(gStopSignal) +
        (files.report.empty() ? "" : "; the report '" + files.report + "' says where"));
    return 128 + gStopSignal;
  }
  if (out.error > 0) return kExitFailed;
  if (out.warning > 0) {
    say("note: " + errorText(out.warning) + (files.report.empty() ? "" : " (see the report)"));
  }
  return out.checkFailed ? kExitCheckFailed : 0;
}
