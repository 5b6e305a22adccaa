// hydraulics.h - the hydraulic engine: sparse structure, linear solver,
// link coefficients, the trial loop and extended-period time stepping.
#pragma once

#include "network/project.h"

namespace queltah {

// ---- sparse structure (hydraulics/sparse_order.cpp)
int createSparse(Project& pr);  // 0 or 101
void freeSparse(Project& pr);

// ---- linear solver (hydraulics/cholesky.cpp)
// Solves A h = F in place: 0, the row of a non-positive pivot, or -101.
int solveLinear(const HydraulicEngine& s, int n, double* diagonal,
                double* offDiagonal, double* rhs);

// ---- coefficients (hydraulics/coefficients.cpp)
void computeResistance(Project& pr, int link);
void assembleMatrix(Project& pr);
double emitterFlowChange(Project& pr, int junction);
void curveSegment(const Project& pr, int curve, double q, double* h0, double* r);
double frictionFactor(const Project& pr, int link, double q);

// ---- trial loop (hydraulics/solver.cpp)
int solveNetwork(Project& pr, int* trialsUsed, double* relativeChange);

// ---- time stepping (hydraulics/timestep.cpp)
int openHydraulics(Project& pr);     // 0 or 101
void initHydraulics(Project& pr, int reinitFlows);
int runHydraulics(Project& pr, int* t);    // error or warning code
int nextHydraulics(Project& pr, int* tstep);
void closeHydraulics(Project& pr);

// ---- link routines shared by controls, rules and the toolkit
double initialFlow(const Project& pr, int link, int status, double setting);
void setLinkStatus(Project& pr, int link, int value, uint8_t* status, double* setting);
void setLinkSetting(Project& pr, int link, double value, uint8_t* status, double* setting);
double tankVolume(const Project& pr, int tank, double head);  // tank = storage index
double tankHead(const Project& pr, int tank, double volume);
// Power used by pump link k at flow q and head gain dh: kW and efficiency.
void pumpEnergy(const Project& pr, int link, double* kw, double* efficiency);

}  // namespace queltah
