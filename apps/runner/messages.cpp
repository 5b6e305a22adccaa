// messages.cpp - what the terminal is told: errors with their causes, the
// report's error lines, and the scratch report a run may need.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "runner.h"

namespace runner {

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

namespace {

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

// Why the file at `path` could not be opened: the error of reading it, or
// of writing it when it can be read, or of its folder.
std::string whyNotOpened(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    close(fd);
    return whyNotWritable(path);
  }
  if (errno != ENOENT) return std::strerror(errno);
  const std::string why = whyNotWritable(path);
  return why == "cannot be created" ? std::strerror(ENOENT) : why;
}

// Error lines for standard error, at most 40; the rest are counted and
// said in one line at the end.
class ErrorLines {
 public:
  void print(const std::string& line) {
    if (line.empty()) return;
    if (printed_ < kMaxLines) {
      std::fprintf(stderr, "%s\n", line.c_str());
      ++printed_;
    } else {
      ++more_;
    }
  }
  ~ErrorLines() {
    if (more_ > 0) std::fprintf(stderr, "  ... and %d more lines\n", more_);
  }

 private:
  static constexpr int kMaxLines = 40;
  int printed_ = 0, more_ = 0;
};

// Prints the error lines of the library's report (each message and the
// input line that follows it) in UTF-8; the line repeating `skip` is left
// out. Only a regular file is read back: a device such as /dev/full would
// give zeros for ever, a FIFO or a terminal would wait.
void printReportErrors(const Files& files, const std::string& skip) {
  const std::string& report = files.libraryReport;
  struct stat info;
  if (stat(report.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  std::FILE* f = std::fopen(report.c_str(), "rb");
  if (f == nullptr) return;
  const std::string prefixes[] = {forLibrary(files, "输入错误 "), forLibrary(files, "系统错误 "),
                                  forLibrary(files, "文件错误 ")};
  ErrorLines lines;
  bool afterMessage = false;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t start = line.find_first_not_of(' ');
    const std::string text = start == std::string::npos ? "" : line.substr(start);
    bool message = false;
    for (const std::string& p : prefixes) message = message || text.compare(0, p.size(), p) == 0;
    if (message) {
      if (shown(files, text) != skip) lines.print("  " + shown(files, text));
    } else if (afterMessage && !text.empty()) {
      lines.print("    " + shown(files, text));  // the offending input line
    }
    afterMessage = message;
  }
  std::fclose(f);
}

// Prints each input error the library kept as a compiler would: FILE:LINE:
// message, then the line (FILE: message for an error of no one line), in
// UTF-8. False when the library kept none. The report is not read: it may
// be a device or a pipe.
bool printInputErrors(const Files& files) {
  const std::string& input = files.input;
  int count = 0;
  if (QTgetinputerrorcount(&count) != 0 || count == 0) return false;
  ErrorLines lines;
  for (int i = 1; i <= count; ++i) {
    int line = 0;
    char text[QT_INPUTERROR_SIZE] = {}, message[QT_INPUTERROR_SIZE] = {};
    if (QTgetinputerror(i, nullptr, &line, nullptr, text, message) != 0) continue;
    lines.print((line > 0 ? input + ":" + std::to_string(line) : input) + ": " + shown(files, message));
    if (text[0] != '\0') lines.print("    " + shown(files, text));
  }
  return true;
}

}  // namespace

namespace {

// The folder of scratch files, the runner's and the library's: TMPDIR, else /tmp.
std::string scratchFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

void sayNoScratchName() {
  say("cannot make a scratch file in '" + scratchFolder() + "': a name there would be longer than " +
      std::to_string(QT_MAXFILENAME) + " bytes");
}

}  // namespace

int makeScratchFile(std::string* path) {
  // Named as the library names its scratch files, qt-<pid>-<unique>.tmp:
  // the first scratch file a later process makes in the folder removes
  // this one if the runner was killed before it could.
  *path = scratchFolder() + "/qt-" + std::to_string(static_cast<long>(getpid())) + "-XXXXXX.tmp";
  return mkstemps(path->data(), 4);
}

bool makeScratchReport(Files* files) {
  std::string path;
  const int fd = makeScratchFile(&path);
  if (fd < 0) {
    say("cannot create a scratch report file in '" + scratchFolder() + "': " + std::string(std::strerror(errno)));
    return false;
  }
  close(fd);
  // The library takes no longer name.
  if (path.size() > QT_MAXFILENAME) {
    std::remove(path.c_str());
    sayNoScratchName();
    return false;
  }
  files->libraryReport = path;
  files->scratchReport = true;
  return true;
}

// Explains a failed open or run on the terminal.
void explainFailure(int code, const Files& files, const std::string& failedFile, const std::string& statisticsFile) {
  const std::string message = errorText(code);
  say(message);
  switch (code) {
    case TK_ERR_SAME_FILES:
      say("the input, report and output must be different files");
      break;
    case TK_ERR_OPEN_INPUT: {
      std::FILE* f = std::fopen(files.input.c_str(), "r");
      const std::string why = f == nullptr ? std::strerror(errno) : "it cannot be read";
      if (f != nullptr) std::fclose(f);
      say("cannot open the input file '" + files.input + "': " + why);
      break;
    }
    case TK_ERR_OPEN_REPORT: {
      // The main report, or the second one the input names ([REPORT] FILE).
      const std::string& report = failedFile.empty() ? files.report : failedFile;
      say("cannot create the report file '" + report + "': " + whyNotWritable(report));
      break;
    }
    case TK_ERR_OPEN_OUTPUT: {  // the output file, or the scratch file of the time statistics
      const bool statistics = failedFile == statisticsFile;
      if (failedFile.empty())
        sayNoScratchName();  // no scratch name could be made
      else
        say("cannot create the " + std::string(statistics ? "scratch file of the time statistics" : "output file") +
            " '" + failedFile + "': " + whyNotWritable(failedFile));
      break;
    }
    case TK_ERR_OPEN_HYDFILE:
      if (failedFile.empty())
        sayNoScratchName();
      else
        say("cannot open the hydraulics file '" + failedFile + "': " + whyNotOpened(failedFile));
      break;
    default:
      break;
  }
  // The report holds nothing when a file could not be opened.
  if (files.libraryReport.empty() || (code >= 301 && code <= 303)) return;
  if (code != TK_ERR_INPUT || !printInputErrors(files)) printReportErrors(files, message);
  if (!files.scratchReport) say("see the report '" + files.report + "'");
}

}  // namespace runner
