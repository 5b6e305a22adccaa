// Placeholder: not built yet; every routine fails.
#include "network/network.h"

namespace queltah {

int getNetworkData(Project& pr) { return 200; }
void setDefaults(Project& pr) {}
void setReportDefaults(Project& pr) {}
void adjustData(Project& pr) {}
void initUnits(Project& pr) {}
int checkTanks(Project& pr) { return 200; }
void convertUnits(Project& pr) {}
double interpolate(int n, const double* x, const double* y, double xValue) { return 0.0; }

}  // namespace queltah
