// file_names.cpp - which of a project's files a name stands for, and the
// names of scratch files.
#include "files/file_names.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The name of a scratch file carries the process that made it:
// qt-<pid>-<unique>.tmp. The pid of such a name, or 0 for any other name.
long scratchOwner(const char* name) {
  if (std::strncmp(name, "qt-", 3) != 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(name + 3, &end, 10);
  if (end == name + 3 || *end != '-' || pid <= 0) return 0;
  const size_t n = std::strlen(end);
  return n > 5 && std::strcmp(end + n - 4, ".tmp") == 0 ? pid : 0;
}

// Deletes the scratch files a process that no longer runs left in the
// directory (killed before it could close its projects). Once per
// directory and process: the names a process makes are its own.
void removeStaleScratchFiles(const char* directory) {
  static std::mutex lock;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!swept.insert(directory).second) return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long pid = scratchOwner(name.c_str());
    if (pid == 0 || pid == static_cast<long>(getpid())) continue;
    std::error_code typeError;
    if (!fs::is_regular_file(it->symlink_status(typeError)) || typeError) continue;
    // Only a process that certainly does not exist gives up its files.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

}  // namespace

bool sameFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0') return false;
  if (sameTextIgnoringCase(a, b)) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  // A file not made yet: the same path once made absolute and links, "."
  // and ".." resolved as far as the folders exist (a relative name whose
  // first part does not exist would otherwise stay as it is written).
  std::error_code ea, eb;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

bool projectFileNamed(const Project& pr, const char* name, unsigned which) {
  const struct {
    unsigned flag;
    const char* name;
  } files[] = {
      {kInputFile, pr.inputFileName},         {kReportFile, pr.reportFileName},
      {kSecondReportFile, pr.reportFileName2}, {kOutputFile, pr.outputFileName},
      {kHydraulicsFile, pr.hydFileName},      {kStatisticsFile, pr.statsScratchName},
  };
  for (const auto& file : files)
    if ((which & file.flag) != 0 && sameFile(name, file.name)) return true;
  return false;
}

int checkSecondReportName(const Project& pr) {
  unsigned others = kInputFile | kReportFile;
  if (pr.outputFileMode == 1) others |= kOutputFile;
  if (pr.hydFileMode == HYD_USE || pr.hydFileMode == HYD_SAVE) others |= kHydraulicsFile;
  return projectFileNamed(pr, pr.reportFileName2, others) ? TK_ERR_SAME_FILES : 0;
}

std::FILE* openScratchFile(Project& pr, char* buffer) {
  // Directory part: the scratch directory, else the one TMPDIR names, else
  // /tmp; never the current directory, which may be read-only or the
  // user's own.
  const char* base = pr.scratchDirectory;
  if (base[0] == '\0') base = std::getenv("TMPDIR");
  if (base == nullptr || base[0] == '\0') base = "/tmp";
  char directory[kFileNameSize];
  copyCut(directory, sizeof directory, base);
  size_t n = std::strlen(directory);
  const char last = directory[n - 1];
  if (last != '/' && last != '\\' && n + 1 < sizeof directory) {
    directory[n] = kPathSeparator;
    directory[n + 1] = '\0';
  }
  removeStaleScratchFiles(directory);

  // A unique name: the process, the project's counter, the clock and the
  // project's address, tried until a file of that name can be created
  // exclusively, so no existing file, nor one of a concurrent project, is
  // touched.
  const long pid = static_cast<long>(getpid());
  const unsigned long stamp = static_cast<unsigned long>(std::time(nullptr));
  const unsigned long place =
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&pr) >> 4) & 0xFFFFFu;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const unsigned counter = ++pr.scratchCounter;
    const unsigned long tick = static_cast<unsigned long>(std::clock()) & 0xFFFFu;
    const int length = std::snprintf(buffer, kFileNameSize, "%sqt-%ld-%lx%05lx%04lx%x.tmp", directory, pid,
                                     stamp, place, tick, counter);
    if (length < 0 || length >= kFileNameSize) break;  // the path would not fit: no name
    // Created and kept open for reading and writing: closing it and
    // opening it again by name would truncate it, and a file truncated and
    // written anew is flushed to the disk when it is closed (so the file
    // system keeps its data safe on a crash), which then makes its deletion
    // wait for that writing, milliseconds for a file no one will read.
    std::FILE* f = std::fopen(buffer, "w+bx");
    if (f != nullptr) return f;
    // The directory takes no file at all: the name stays, for the
    // messages, and opening it fails as its creation did.
    if (errno != EEXIST) return nullptr;
  }
  buffer[0] = '\0';  // no name could be made; opening "" fails
  return nullptr;
}

void makeScratchPath(Project& pr, char* buffer) {
  if (std::FILE* f = openScratchFile(pr, buffer)) std::fclose(f);
}

bool insideFolder(const char* name, const char* folder) {
  namespace fs = std::filesystem;
  std::error_code en, ef;
  const fs::path file = fs::weakly_canonical(fs::absolute(name, en), en);
  const fs::path root = fs::weakly_canonical(fs::absolute(folder[0] != '\0' ? folder : ".", ef), ef);
  if (en || ef) return false;
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

int checkConfinement(const Project& pr) {
  if (!pr.confineFiles) return 0;
  std::string folder = pr.confineFolder;
  if (folder.empty()) {
    // The folder of the report; the current one for a report on standard output.
    const std::string report = pr.reportFileName;
    const size_t slash = report.rfind('/');
    folder = slash == std::string::npos ? "." : report.substr(0, slash + 1);
  }
  const bool hydNamed = pr.hydFileMode == HYD_USE || pr.hydFileMode == HYD_SAVE;
  if (hydNamed && !insideFolder(pr.hydFileName, folder.c_str())) return TK_ERR_OPEN_HYDFILE;
  if (pr.reportFileName2[0] != '\0' && !insideFolder(pr.reportFileName2, folder.c_str())) return TK_ERR_SAME_FILES;
  return 0;
}

}  // namespace queltah
