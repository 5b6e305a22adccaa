// Placeholder: not built yet; every routine fails.
#include "quality/quality.h"

namespace queltah {

int openQuality(Project& pr) { return 120; }
void initQuality(Project& pr) {}
// The time is set to 0 before 120 is returned, so a caller that reads it after the failure still
// finds a defined value.
int runQuality(Project& pr, int* t) { *t = 0; return 120; }
int nextQuality(Project& pr, int* tstep) { *tstep = 0; return 120; }
int stepQuality(Project& pr, int* tleft) { *tleft = 0; return 120; }
int closeQuality(Project& pr) { return 0; }
double averageLinkQuality(const Project& pr, int k) { return 0.0; }

}  // namespace queltah
