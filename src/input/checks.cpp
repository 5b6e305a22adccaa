// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int checkUnconnectedNodes(Project& pr) { return 200; }
int setupPumpCurves(Project& pr) { return 200; }
int fitPowerCurve(double h0, double h1, double h2, double q1, double q2, double* a, double* b, double* k) { return 0; }

}  // namespace queltah
