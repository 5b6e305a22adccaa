// hydraulics.h - the hydraulic engine: sparse structure, linear solver,
// link coefficients, the trial loop and extended-period time stepping.
#pragma once

#include <functional>
#include <vector>

#include "network/project.h"

namespace queltah {

// ---- sparse structure (hydraulics/sparse_order.cpp)
int createSparse(Project& pr);  // 0 or 101
void freeSparse(Project& pr);
// Swaps the factor layout in use with the spare one: on the large path, the
// first call builds the literal solver's layout and makes it current, the
// next one makes the large path current again, and so on. Without a large
// factor and a spare layout it does nothing. 0 or 101.
int switchFactorLayout(Project& pr);

// ---- linear solver (hydraulics/cholesky.cpp)
// Solves A h = F in place: 0, the row of a non-positive pivot, or -101.
int solveLinear(const HydraulicEngine& s, int n, double* diagonal,
                double* offDiagonal, double* rhs);
// Solves the assembled system with the project's solver, the literal one or
// the large-network one: same answers as solveLinear.
int solveSystem(Project& pr);

// ---- large-network path (hydraulics/large_factor.h and large_*.cpp)
// True when the library was built with METIS and an optimised BLAS.
bool largePathAvailable();
// Orders the junctions by nested dissection over the junction graph given
// by `neighbours` (1-based CSR over the junctions: neighbours of j are
// neighbourList[neighbourStart[j] .. neighbourStart[j+1]-1], every pair
// once per side, no self loops), fills nodeOrder and nodePosition, and
// builds the supernodal factor and its thread schedule. Where the graph is
// sparse enough for a minimum degree to pay, `literalOrder` is asked for
// the literal solver's order (junction at each position, 1-based, index 0
// unused; false when it cannot be had), weighed as one more candidate.
// 0 or 101.
int createLargeFactor(Project& pr, const std::vector<int32_t>& neighbourStart,
                      const std::vector<int32_t>& neighbourList,
                      const std::function<bool(std::vector<int32_t>&)>& literalOrder);
// Junctions of the meshed core of the junction graph (1-based compressed
// rows) (large_order.cpp): those left once junctions of degree 1 and 2 are
// eliminated, as the large factor's ordering eliminates them first.
int coreJunctions(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list);
// Factors and solves with the large factor: 0, the row of a non-positive
// pivot (the smallest such row whose earlier rows all factor), or -101.
int solveLarge(Project& pr, double* diagonal, const double* offDiagonal, double* rhs);
// Tasks of the large factor's thread schedule (0 without a large factor).
int largePathTasks(const Project& pr);

// ---- automatic choice of path (hydraulics/path_choice.cpp)
// The shape of the literal factor laid out in h (columnStart over
// `junctions` columns), of the large factor, and of the large factor the
// literal layout's order would give (its supernodes as createLargeFactor
// groups them).
void literalShape(const HydraulicEngine& h, int junctions, PathCosts& c);
void largeShape(const LargeFactor& f, PathCosts& c);
void largeShapeOfLiteral(const HydraulicEngine& h, int junctions, PathCosts& c);
// The run's outlook from the project's times and the meshed core's
// junctions: expected trials, the large factor's build cost, tree-likeness.
void runOutlook(const Project& pr, int core, PathCosts& c);
// The literal factor's predicted seconds per factorisation and solve from
// its entries and multiply-adds; it never falls as either grows, so the
// count of a partial ordering bounds the whole one's from below. The
// large factor is worth building only where the literal one's is above
// worthBuildingLimit(): below it, even a large factor of no cost would save
// less over the expected trials than its build costs (set by runOutlook;
// infinite without one).
double literalCost(double entries, double flops);
double worthBuildingLimit(const PathCosts& c);
bool largeWorthBuilding(PathCosts& c);
// From the large factor's shape alone: true when the large path is
// predicted so much faster that the literal ordering need not be counted.
bool largeFarFaster(PathCosts& c);
// Sets both predicted costs per trial; true when the large path's is lower.
bool largePredictedFaster(PathCosts& c);
// Both predicted costs, and true when the large path's saving over the
// expected trials exceeds its build cost.
bool largeRepaysItsBuild(PathCosts& c);

// ---- coefficients (hydraulics/coefficients.cpp)
void assembleMatrix(Project& pr);
// Calls f(i) for each junction i with an emitter, in ascending order.
template <typename F>
inline void forEachEmitter(const Project& pr, F f) {
  if (pr.hyd.emitterListKnown) {
    for (const int32_t i : pr.hyd.emitterJunctions) f(i);
    return;
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    if (pr.nodes[i].emitterCoeff != 0.0) f(i);
  }
}
// Lists the junctions with an emitter for forEachEmitter, in the room the
// hydraulics reserved (else forEachEmitter keeps reading every junction),
// as solveNetwork does for each instant; the list holds until an emitter
// coefficient changes.
void listEmitters(Project& pr);
double emitterFlowChange(Project& pr, int junction);
// The demand junction i delivers at `head` under pressure-driven demand, of
// its full demand requiredDemand[i] > 0, and the derivative of that in the
// head (held at 1/RQTOL where it grows without bound).
void pressureDemand(const Project& pr, int junction, double head, double* flow, double* slope);
// Change of the delivered demand of junction i in a trial, from its element's
// coefficients and its new head: the caller subtracts it (no relaxation).
double demandFlowChange(const Project& pr, int junction);
void curveSegment(const Project& pr, int curve, double q, double* h0, double* r);
double frictionFactor(const Project& pr, int link, double q);

// ---- trial loop (hydraulics/solver.cpp)
int solveNetwork(Project& pr, int* trialsUsed, double* relativeChange);
// A trial's flow update from the new heads: link, emitter and delivered
// demand flows; the relative flow change, or NaN when a flow is not finite.
double newFlows(Project& pr);
// The links' status checks after a trial; whether a status changed.
bool linkStatusCheck(Project& pr);

// ---- time stepping (hydraulics/timestep.cpp)
int openHydraulics(Project& pr);     // 0 or 101
void initHydraulics(Project& pr, int reinitFlows);
int runHydraulics(Project& pr, int* t);    // error or warning code
int nextHydraulics(Project& pr, int* tstep);
void closeHydraulics(Project& pr);

// ---- rule evaluation (hydraulics/rule_eval.cpp) at a rule time step of dt
int evaluateRules(Project& pr, int dt);

// ---- initial flows and pump energy (hydraulics/timestep.cpp)
double initialFlow(const Project& pr, int link, int status, double setting);
// Power used by pump link k at flow q and head gain dh: kW and efficiency.
void pumpEnergy(const Project& pr, int link, double* kw, double* efficiency);

// ---- hydraulic status log (hydraulics/status_log.cpp), written as
// the hydraulics run
void writeStatusReport(Project& pr, int trials, double relativeChange);  // the instant's status lines
void writeTrialLogHeader(Project& pr);
void writeTrialLogLine(Project& pr, int trial, double relativeChange);
void writeStatusChange(Project& pr, int link, int oldStatus, int newStatus);
void writeControlAction(Project& pr, int link, int control);
void writeRuleAction(Project& pr, int link, int rule);
int checkWarnings(Project& pr, int trials, double relativeChange);  // 0..6
int writeIllConditioning(Project& pr, int node);  // disconnected junctions found
int checkDisconnected(Project& pr);  // number of disconnected junctions

}  // namespace queltah
