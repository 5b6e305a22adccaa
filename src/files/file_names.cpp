// file_names.cpp - which of a project's files a name stands for.
#include "files/file_names.h"

#include <filesystem>
#include <system_error>

#include "network/network.h"

namespace queltah {

bool sameFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0') return false;
  if (sameTextIgnoringCase(a, b)) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  // A file not made yet: the same path once links, "." and ".." are
  // resolved as far as the folders exist.
  std::error_code ea, eb;
  const fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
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
  return projectFileNamed(pr, pr.reportFileName2, others) ? 301 : 0;
}

}  // namespace queltah
