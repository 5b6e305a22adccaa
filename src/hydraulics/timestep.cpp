// Placeholder: not built yet; every routine fails.
#include "hydraulics/hydraulics.h"

namespace queltah {

int openHydraulics(Project& pr) { return 101; }
void initHydraulics(Project& pr, int reinitFlows) {}
int runHydraulics(Project& pr, int* t) { return 110; }
int nextHydraulics(Project& pr, int* tstep) { *tstep = 0; return 110; }
void closeHydraulics(Project& pr) {}
double initialFlow(const Project& pr, int link, int status, double setting) { return 0.0; }
void setLinkStatus(Project& pr, int link, int value, uint8_t* status, double* setting) {}
void setLinkSetting(Project& pr, int link, double value, uint8_t* status, double* setting) {}
double tankVolume(const Project& pr, int tank, double head) { return 0.0; }
double tankHead(const Project& pr, int tank, double volume) { return 0.0; }
void pumpEnergy(const Project& pr, int link, double* kw, double* efficiency) { *kw = 0; *efficiency = 0; }

}  // namespace queltah
