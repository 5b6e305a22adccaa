// quality.h - the water-quality engine: segment transport, reactions, tank
// mixing, sources and the replay of the hydraulics file in quality steps.
#pragma once

#include "network/project.h"

namespace queltah {

int openQuality(Project& pr);              // 0 or 101
void initQuality(Project& pr);
int runQuality(Project& pr, int* t);       // 0, 307 or an output-file error
int nextQuality(Project& pr, int* tstep);  // 0, 101 or an output-file error
int stepQuality(Project& pr, int* tleft);  // 0, 101, 307 or an output-file error
int closeQuality(Project& pr);             // 0

// Volume-weighted mean concentration of link k's segments.
double averageLinkQuality(const Project& pr, int k);

}  // namespace queltah
