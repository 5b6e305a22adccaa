// Placeholder: not built yet; every routine fails.
#include "hydraulics/hydraulics.h"

namespace queltah {

int solveLinear(const HydraulicEngine& s, int n, double* diagonal, double* offDiagonal, double* rhs) { return -101; }

}  // namespace queltah
