// file_names.h - which of a project's files a name stands for, so that no
// file the project reads or writes is written over by another of them.
#pragma once

#include <cstdio>

#include "network/project.h"

namespace queltah {

// Two names of one file: the same text as the reader compares names, two
// existing paths to the same file (a link, another spelling of the path),
// or, for a file not made yet, the same path once resolved. Empty names
// name no file.
bool sameFile(const char* a, const char* b);

// The project's files, as flags for projectFileNamed.
enum ProjectFile : unsigned {
  kInputFile = 1u,
  kReportFile = 2u,
  kSecondReportFile = 4u,
  kOutputFile = 8u,
  kHydraulicsFile = 16u,
  kStatisticsFile = 32u,
  kAnyProjectFile = 63u,
};

// Whether `name` names one of the project's files among `which`.
bool projectFileNamed(const Project& pr, const char* name, unsigned which);

// 301 when the second report file ([REPORT] FILE) is the input, the
// report, the named output file or a hydraulics file to save or use:
// writing it would destroy that file or mix two reports in one.
int checkSecondReportName(const Project& pr);

// A new scratch file's name, qt-<pid>-....tmp in the scratch directory (else
// TMPDIR, else /tmp), the file created empty so that the name is reserved;
// the name tried when the folder takes no file, the empty name when none
// could be made. The first call in a folder removes the scratch files of
// processes that no longer run. buffer holds kFileNameSize bytes.
void makeScratchPath(Project& pr, char* buffer);
// The same, with the new file kept open for reading and writing ("w+b"):
// the file, or null when none could be created (the name then as above).
std::FILE* openScratchFile(Project& pr, char* buffer);

// Whether `name` lies inside `folder` (both relative to the current folder
// or absolute), once links, "." and ".." are resolved as far as the path
// exists: a link inside that points outside is outside.
bool insideFolder(const char* name, const char* folder);

// With confinement on, 305 when a hydraulics file the input names to save or
// use lies outside the confining folder, 301 when the second report file
// does; checked before either is opened, so that the answer never tells
// whether a file outside exists.
int checkConfinement(const Project& pr);

}  // namespace queltah
