// Placeholder: not built yet; every routine fails.
#include "hydraulics/hydraulics.h"

namespace queltah {

int solveNetwork(Project& pr, int* trialsUsed, double* relativeChange) { return 110; }

}  // namespace queltah
