// network.h - allocation of the network tables, the ID index, the link
// routines, and the data preparation: defaults, data adjustment and unit
// conversion.
#pragma once

#include "network/project.h"

namespace queltah {

// ---- tables (network/tables.cpp)
void resetNetworkPointers(Project& pr);
int allocNetworkData(Project& pr);   // 0 or 101
void freeNetworkData(Project& pr);   // safe after a partial allocation, twice
void freeParseList(ParseList& head);
int allocRules(Project& pr);  // 0 or 101
void freeRules(Project& pr);

// ---- ID index (network/idindex.cpp)
unsigned idIndexHash(const char* key);                 // 0 .. 1998
bool idIndexCreate(IdIndex& index);                    // false: no memory
int idIndexInsert(IdIndex& index, const char* key, int value);  // 1 / 0
int idIndexFind(const IdIndex& index, const char* key);         // 0: unknown
// Removes a key; returns the index it held, 0 when it held none.
int idIndexErase(IdIndex& index, const char* key);
void idIndexFree(IdIndex& index);
int findNode(const Project& pr, const char* id);
int findLink(const Project& pr, const char* id);
int sameTextIgnoringCase(const char* a, const char* b);  // 1 / 0

// ---- input errors kept for the host (network/project.cpp)
// Adds an input error to pr.inputErrors (nothing when memory runs out: the
// report still has it). `line` 0 and `text` null when no one line is meant.
void noteInputError(Project& pr, int code, const char* section, int line, const char* text,
                    const char* message);

// ---- link routines (network/link_routines.cpp), shared by controls, rules,
// the hydraulic engine and the toolkit
void setLinkStatus(Project& pr, int link, int value, uint8_t* status, double* setting);
void setLinkSetting(Project& pr, int link, double value, uint8_t* status, double* setting);
double tankVolume(const Project& pr, int tank, double head);  // tank = storage index
double tankHead(const Project& pr, int tank, double volume);
void computeResistance(Project& pr, int link);

// ---- data preparation (network/data.cpp)
void setDefaults(Project& pr);
void setReportDefaults(Project& pr);
void adjustData(Project& pr);
// The wall coefficient a pipe without one takes (per day), from its
// roughness and diameter in the user's units.
double defaultWallCoeff(const Project& pr, double roughness, double diameter);
// Diameter (user units) of the cylinder of a volume curve's mean
// cross-section; conversion treats it like a given diameter.
double meanDiameter(const CurveRecord& curve);
void initUnits(Project& pr);
int checkTanks(Project& pr);  // 0 or 200
// Whether a tank's lowest, initial and highest levels lie in that order, as
// an input must give them (a setter may leave them out of order for a while).
bool tankLevelsInOrder(const TankRecord& tank);
void convertUnits(Project& pr);
// The cross-section (ft2) held for a tank diameter in the user's units.
double heldTankArea(const Project& pr, double diameter);
// Whether a tank, before conversion, gives a cross-section and volumes a
// tank can have: a diameter far outside any tank's takes its area to 0
// (where it would be a reservoir in all but its input) or past the range
// of a double.
bool tankValuesUsable(const Project& pr, const TankRecord& tank);
// Whether a pipe's or valve's held head-loss values (resistance, minor loss,
// wall coefficient) are finite numbers the hydraulic and quality
// coefficients can be made of: a diameter, length or roughness far outside
// any pipe's takes them past the range of a double.
bool linkValuesUsable(const LinkRecord& link);
// A pump's curve fields from the user's units into internal ones.
void convertPumpCurve(const Project& pr, PumpRecord& pump);
// The coefficient held for an emitter given as c in the user's units under
// the exponent inverse e, so that outflow = (head difference / it)^(1/e).
double heldEmitterCoefficient(const Project& pr, double c, double e);
double interpolate(int n, const double* x, const double* y, double xValue);

// Nearest integer, halves away from zero (pump record numbers, curve
// indices, rounded toolkit values).
// A time one step later, held at the int maximum (a time never reached).
inline int32_t laterTime(int32_t t, int32_t step) {
  const int64_t later = int64_t{t} + step;
  return later > INT32_MAX ? INT32_MAX : static_cast<int32_t>(later);
}

// Longest duration and hydraulic time step: the int clock must be able to
// run one step past the duration.
constexpr int32_t kMaxClockTime = INT32_MAX / 2;

inline int roundToInt(double x) { return static_cast<int>(x >= 0.0 ? x + 0.5 : x - 0.5); }

// The pump record of a pump link (its diameter field holds the index).
inline int pumpIndexOf(const LinkRecord& link) { return roundToInt(link.diameter); }

// Whether the last hydraulic solution, whose relative flow change is
// relativeChange, met every convergence criterion. A change that is not a
// number counts as within ACCURACY, as it always has.
inline bool isBalanced(const Project& pr, double relativeChange) {
  return !(relativeChange > pr.accuracy) && !pr.hyd.criteriaMissed;
}

inline bool isStorage(const Project& pr, int node) { return node > pr.junctionCount; }
inline bool isTank(const Project& pr, int node) {
  return node > pr.junctionCount && pr.tanks[node - pr.junctionCount].area != 0.0;
}

}  // namespace queltah
