// outfile.h - the binary output file: prolog, energy section, one results
// period per reporting time (or one period of time statistics), epilog.
#pragma once

#include "network/project.h"

namespace queltah {

constexpr int32_t kOutFileMagic = 516114521;
constexpr int32_t kOutFileVersion = 20012;

int openOutputFile(Project& pr);    // 0, 101, 304, 308
// A link's quality over its length, which the quality engine computes from
// its segments.
int saveOutputPeriod(Project& pr, LinkQuality linkQuality);  // 0, 101, 308
int writeFinalOutput(Project& pr);  // 0, 101, 308

}  // namespace queltah
