// Placeholder: not built yet; every routine fails.
#include "hydraulics/hydraulics.h"

namespace queltah {

void computeResistance(Project& pr, int link) {}
void assembleMatrix(Project& pr) {}
double emitterFlowChange(Project& pr, int junction) { return 0.0; }
void curveSegment(const Project& pr, int curve, double q, double* h0, double* r) { *h0 = 0; *r = 0; }
double frictionFactor(const Project& pr, int link, double q) { return 1.0; }

}  // namespace queltah
