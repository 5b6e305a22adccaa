// link_routines.cpp - the link routines shared by simple controls, rules,
// the hydraulic engine and the toolkit: a link's status and setting, a
// tank's volume and head, and a pipe's resistance.
#include <cmath>

#include "network/network.h"

namespace queltah {

namespace {

constexpr double kBig = 1.0e8;     // pump resistance
constexpr double kSmall = 1.0e-6;  // least resistance

// Relies on LinkType listing the valve types after PUMP.
inline bool isValve(uint8_t type) { return type > PUMP; }

}  // namespace

// Value 1 opens, 0 closes and anything else changes nothing. A valve other than a GPV loses its
// setting to kMissing, the mark setLinkSetting checks before it reopens a closed PRV or PSV.
void setLinkStatus(Project& pr, int link, int value, uint8_t* status, double* setting) {
  uint8_t type = pr.links[link].type;
  if (value == 1) {
    if (type == PUMP) *setting = 1.0;
    if (isValve(type) && type != GPV) *setting = kMissing;
    *status = OPEN;
  } else if (value == 0) {
    if (type == PUMP) *setting = 0.0;
    if (isValve(type) && type != GPV) *setting = kMissing;
    *status = CLOSED;
  }
}

void setLinkSetting(Project& pr, int link, double value, uint8_t* status, double* setting) {
  uint8_t type = pr.links[link].type;
  if (type == PUMP) {
    *setting = value;
    // The codes XHEAD, TEMPCLOSED and CLOSED all compare as closed here, so a positive speed
    // restarts the pump from each of them.
    if (value > 0.0 && *status <= CLOSED) *status = OPEN;
    if (value == 0.0 && *status > CLOSED) *status = CLOSED;
  } else if (type == FCV) {
    *setting = value;
    *status = ACTIVE;
  } else {
    // A PRV or PSV reopened here turns active later, in the valve check.
    if (*setting == kMissing && *status <= CLOSED) *status = OPEN;
    *setting = value;
  }
}

double tankVolume(const Project& pr, int tank, double head) {
  const TankRecord& t = pr.tanks[tank];
  int c = t.volumeCurve;
  // Without a curve the volume grows linearly: minimum volume 100, area 50 and a head 2 above the
  // minimum give 200.
  if (c <= 0) return t.minVolume + (head - t.minHead) * t.area;
  const CurveRecord& curve = pr.curves[c];
  // Curve points are in user units, so the depth is scaled before the lookup and the volume
  // divided back after it.
  double depth = (head - pr.nodes[t.node].elevation) * pr.unitFactors[HEAD];
  return interpolate(curve.pointCount, curve.x.data(), curve.y.data(), depth) / pr.unitFactors[VOLUME];
}

// The inverse of tankVolume, reading the same curve with x and y exchanged. The linear form
// divides by the area, so it needs a tank, not a reservoir, whose area is 0.
double tankHead(const Project& pr, int tank, double volume) {
  const TankRecord& t = pr.tanks[tank];
  int c = t.volumeCurve;
  if (c <= 0) return t.minHead + (volume - t.minVolume) / t.area;
  const CurveRecord& curve = pr.curves[c];
  double v = volume * pr.unitFactors[VOLUME];
  return pr.nodes[t.node].elevation +
         interpolate(curve.pointCount, curve.y.data(), curve.x.data(), v) / pr.unitFactors[HEAD];
}

void computeResistance(Project& pr, int link) {
  LinkRecord& l = pr.links[link];
  // Valves keep this value, as does a pipe whose formula matches no case below.
  l.resistance = kSmall;
  if (l.type == CV || l.type == PIPE) {
    const double d = l.diameter;
    const double len = l.length;
    const double c = l.roughness;
    switch (pr.headlossFormula) {
      case HW:
        l.resistance = 4.727 * len / (std::pow(c, pr.headlossExponent) * std::pow(d, 4.871));
        break;
      case DW: {
        const double area = 0.7853981635 * d * d;
        // 1/64.4 is 1/(2g) in feet. The friction factor is not included, since it varies with the
        // flow.
        l.resistance = len * 0.015527950310559004 / d / (area * area);  // 1/64.4
        break;
      }
      case CM: {
        // 4.68097305446 is 1.49 times pi, so t is the roughness over 1.49 times the pipe's area; d
        // * 0.25 below is the hydraulic radius of a full pipe.
        const double t = 4.0 * c / (4.68097305446 * d * d);
        l.resistance = len * std::pow(d * 0.25, -1.333) * t * t;
        break;
      }
      default:
        break;
    }
  } else if (l.type == PUMP) {
    l.resistance = kBig;
  }
}

}  // namespace queltah
