// data.cpp - data preparation around the reading pass: defaults,
// completion of the options and element data, tank checks, unit factors and
// the conversion of every element to internal units (ft, cfs, ft3, s).
#include "network/network.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "network/texts.h"

namespace queltah {

namespace {

constexpr double kPerDay = 1.1574074074074073e-5;  // 1/86400: per day -> per second
constexpr double kQuarterPi = 0.7853981635;        // area of a unit-diameter circle
constexpr double kFourOverPi = 1.2732395445689122;
constexpr double kSquareFeetPerSquareMetre = 0.09290304;

}  // namespace

// ------------------------------------------------------------ defaults

void setDefaults(Project& pr) { static_cast<NetworkOptions&>(pr) = NetworkOptions(); }

std::array<ReportFieldRecord, kQuantityCount> defaultReportFields() {
  std::array<ReportFieldRecord, kQuantityCount> fields = {};
  for (int q = 0; q < kQuantityCount; ++q) copyCut(fields[q].name, sizeof fields[q].name, quantityHeadings[q]);
  fields[FRICTION].precision = 3;
  for (int q : {DEMAND, HEAD, PRESSURE, QUALITY, FLOW, VELOCITY, HEADLOSS}) fields[q].enabled = 1;
  return fields;
}

void setReportDefaults(Project& pr) {
  std::array<ReportFieldRecord, kQuantityCount> kept = pr.reportFields;
  static_cast<ReportOptions&>(pr) = ReportOptions();
  for (int q = 0; q < kQuantityCount; ++q)
    std::memcpy(pr.reportFields[q].units, kept[q].units, sizeof pr.reportFields[q].units);
}

// ------------------------------------------------------------ adjustment

double defaultWallCoeff(const Project& pr, double roughness, double diameter) {
  if (pr.roughnessCorrelation == 0.0) return pr.globalWallCoeff;
  if (!(roughness > 0.0 && diameter > 0.0)) return 0.0;
  if (pr.headlossFormula == HW) return pr.roughnessCorrelation / roughness;
  if (pr.headlossFormula == DW) return pr.roughnessCorrelation / std::fabs(std::log(roughness / diameter));
  return pr.roughnessCorrelation * roughness;
}

// Completes options and element data after reading; later steps see the
// results of earlier ones.
void adjustData(Project& pr) {
  // ---- time steps
  if (pr.patternStep <= 0) pr.patternStep = 3600;
  if (pr.reportStep == 0) pr.reportStep = pr.patternStep;
  if (pr.hydStep <= 0) pr.hydStep = 3600;
  if (pr.hydStep > pr.patternStep) pr.hydStep = pr.patternStep;
  if (pr.hydStep > pr.reportStep) pr.hydStep = pr.reportStep;
  if (pr.reportStart > pr.duration) pr.reportStart = 0;
  if (pr.duration == 0) pr.qualityType = QUAL_NONE;
  if (pr.qualStep == 0) pr.qualStep = pr.hydStep / 10;
  if (pr.ruleStep == 0) pr.ruleStep = pr.hydStep / 10;
  if (pr.ruleStep > pr.hydStep) pr.ruleStep = pr.hydStep;
  if (pr.qualStep > pr.hydStep) pr.qualStep = pr.hydStep;

  if (pr.qualityTolerance == kMissing) pr.qualityTolerance = 0.01;

  // ---- unit system follows the flow units
  if (pr.flowUnits >= LPS) {
    pr.unitSystem = SI;
    if (pr.pressureUnits == PSI) pr.pressureUnits = METERS;
  } else {
    pr.unitSystem = US;
    pr.pressureUnits = PSI;
  }

  // ---- viscosity and diffusivity: a large value is a ratio to water's
  if (pr.viscosity == kMissing)
    pr.viscosity = 1.1e-5;
  else if (pr.viscosity > 1.0e-3)
    pr.viscosity = pr.viscosity * 1.1e-5;
  else if (pr.unitSystem == SI)
    pr.viscosity = pr.viscosity / kSquareFeetPerSquareMetre;

  if (pr.diffusivity == kMissing)
    pr.diffusivity = 1.3e-8;
  else if (pr.diffusivity > 1.0e-4)
    pr.diffusivity = pr.diffusivity * 1.3e-8;
  else if (pr.unitSystem == SI)
    pr.diffusivity = pr.diffusivity / kSquareFeetPerSquareMetre;

  pr.headlossExponent = (pr.headlossFormula == HW) ? 1.852 : 2.0;

  // ---- reaction coefficients of pipes (roughness still in user units)
  for (int k = 1; k <= pr.linkCount; ++k) {
    LinkRecord& link = pr.links[k];
    if (link.type > PIPE) continue;
    if (link.bulkCoeff == kMissing) link.bulkCoeff = pr.globalBulkCoeff;
    if (link.wallCoeff == kMissing) link.wallCoeff = defaultWallCoeff(pr, link.roughness, link.diameter);
  }
  for (int i = 1; i <= pr.tankCount; ++i)
    if (pr.tanks[i].bulkCoeff == kMissing) pr.tanks[i].bulkCoeff = pr.globalBulkCoeff;

  // ---- demand categories without a pattern take the default pattern
  for (int i = 1; i <= pr.nodeCount; ++i)
    for (DemandEntry& d : pr.nodes[i].demands)
      if (d.pattern == 0) d.pattern = pr.defaultPattern;

  if (pr.qualityType == QUAL_NONE) pr.reportFields[QUALITY].enabled = 0;
}

// ------------------------------------------------------------ units

void initUnits(Project& pr) {
  auto& f = pr.unitFactors;
  auto label = [&pr](int q, const char* text) {
    copyCut(pr.reportFields[q].units, sizeof pr.reportFields[q].units, text);
  };
  f.fill(0.0);
  for (ReportFieldRecord& field : pr.reportFields) field.units[0] = '\0';

  const bool si = pr.unitSystem == SI;
  const FlowUnitRecord& flow = flowUnitTable[pr.flowUnits <= CMD ? pr.flowUnits : static_cast<int>(GPM)];
  const double sg = pr.specificGravity;

  f[ELEVATION] = si ? 0.3048 : 1.0;
  f[DEMAND] = flow.perCfs;
  f[HEAD] = si ? 0.3048 : 1.0;
  if (!si)
    f[PRESSURE] = 0.4333 * sg;
  else if (pr.pressureUnits == KPA)
    f[PRESSURE] = 2.9876035 * sg;
  else
    f[PRESSURE] = 0.3048 * sg;
  f[QUALITY] = (pr.qualityType == QUAL_CHEM) ? 0.03531447540346788 : 1.0;  // 1/28.317 for mg/L
  f[LENGTH] = si ? 0.3048 : 1.0;
  f[DIAMETER] = si ? 304.8 : 12.0;
  f[FLOW] = flow.perCfs;
  f[VELOCITY] = si ? 0.3048 : 1.0;
  f[HEADLOSS] = si ? 0.3048 : 1.0;
  f[LINKQUALITY] = f[QUALITY];
  f[REACTRATE] = f[QUALITY];
  f[FRICTION] = 1.0;
  f[POWER] = si ? 0.7457 : 1.0;
  f[TIME] = (pr.hydStep >= 1800) ? 1.0 / 3600.0 : 1.0 / 60.0;
  f[VOLUME] = si ? 0.3048 * 0.3048 * 0.3048 : 1.0;

  label(ELEVATION, si ? "m" : "ft");
  label(DEMAND, flow.label);
  label(HEAD, si ? "m" : "ft");
  label(PRESSURE, !si ? "psi" : (pr.pressureUnits == KPA ? "kPa" : "m"));
  switch (pr.qualityType) {
    case QUAL_CHEM: label(QUALITY, pr.chemUnits); break;
    case QUAL_AGE: label(QUALITY, "hrs"); break;
    case QUAL_TRACE: label(QUALITY, "% from"); break;
    default: break;
  }
  label(LINKQUALITY, pr.reportFields[QUALITY].units);  // the same quantity on links
  if (pr.qualityType == QUAL_CHEM) {
    char rate[kIdSize * 2];
    std::snprintf(rate, sizeof rate, "%s/日", pr.chemUnits);
    label(REACTRATE, rate);
  }
  label(LENGTH, si ? "m" : "ft");
  label(DIAMETER, si ? "mm" : "in");
  label(FLOW, flow.label);
  label(VELOCITY, si ? "m/s" : "fps");
  label(HEADLOSS, si ? "/1000m" : "/1000ft");
  label(POWER, si ? "kw" : "hp");
  label(TIME, (pr.hydStep >= 1800) ? "hrs" : "min");
}

// ------------------------------------------------------------ tank checks

double meanDiameter(const CurveRecord& curve) {
  const int n = curve.pointCount;
  const double* x = curve.x.data();
  const double* y = curve.y.data();
  return std::sqrt(kFourOverPi * (y[n - 1] - y[0]) / (x[n - 1] - x[0]));
}

// Storage levels are still user levels above the bottom here, and volume
// curves are in user units. Every faulty tank is named before returning.
bool tankLevelsInOrder(const TankRecord& tank) {
  return !(tank.initHead > tank.maxHead || tank.minHead > tank.maxHead || tank.initHead < tank.minHead);
}

int checkTanks(Project& pr) {
  int result = 0;
  for (int i = 1; i <= pr.tankCount; ++i) {
    TankRecord& tank = pr.tanks[i];
    if (tank.area == 0.0) continue;  // a reservoir
    bool faulty = !tankLevelsInOrder(tank);
    const CurveRecord* curve = nullptr;
    if (!faulty && tank.volumeCurve > 0) {
      curve = &pr.curves[tank.volumeCurve];
      const int n = curve->pointCount;
      // A curve without a span of levels cannot give the tank a diameter,
      // nor one whose volumes fall from its first level to its last (the
      // mean cross-section would be negative, its diameter not a number).
      if (n < 1 || static_cast<int>(curve->x.size()) < n || curve->x[n - 1] == curve->x[0] ||
          !std::isfinite(meanDiameter(*curve)))
        faulty = true;
      else
        faulty = tank.minHead < curve->x[0] || tank.maxHead > curve->x[n - 1];
    }
    if (faulty) {
      std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, "输入错误 225: 水池 %s存在不合理的最低/最高水位。",
                    pr.nodes[tank.node].id);
      writeLine(pr, pr.messageBuffer);
      noteInputError(pr, TK_ERR_TANK_LEVELS, "TANKS", 0, nullptr, pr.messageBuffer);
      result = TK_ERR_INPUT;
      continue;
    }
    if (curve != nullptr) {
      const int n = curve->pointCount;
      const double* x = curve->x.data();
      const double* y = curve->y.data();
      tank.minVolume = interpolate(n, x, y, tank.minHead);
      tank.maxVolume = interpolate(n, x, y, tank.maxHead);
      tank.initVolume = interpolate(n, x, y, tank.initHead);
      tank.area = meanDiameter(*curve);
    }
  }
  return result;
}

// ------------------------------------------------------------ conversion

namespace {

// The minor loss held for a coefficient K on a diameter d (ft): 0.02517 K / d^4.
// No loss stays no loss where d^4 falls below the smallest double (0 / 0).
double heldMinorLoss(double k, double d) { return k == 0.0 ? 0.0 : 0.02517 * k / std::pow(d, 4.0); }

}  // namespace

double heldEmitterCoefficient(const Project& pr, double c, double e) {
  const double flow = pr.unitFactors[FLOW], pressure = pr.unitFactors[PRESSURE];
  const double k = (std::pow(flow, e) / pressure) / std::pow(c, e);
  // An exponent far from 1/2 can take either power past the range of a
  // double (inf / inf is not a number); the same value is then taken as one
  // power of the ratio.
  if (std::isfinite(k) && k > 0.0) return k;
  return std::pow(flow / c, e) / pressure;
}

void convertPumpCurve(const Project& pr, PumpRecord& pump) {
  const auto& f = pr.unitFactors;
  if (pump.curveType == CONST_HP) {
    if (pr.unitSystem == SI) pump.curveCoeff /= f[POWER];
  } else {
    if (pump.curveType == POWER_FUNC) {
      pump.designHead /= f[HEAD];
      pump.curveCoeff = pump.curveCoeff * std::pow(f[FLOW], pump.curveExponent) / f[HEAD];
    }
    pump.designFlow /= f[FLOW];
    pump.maxFlow /= f[FLOW];
    pump.shutoffHead /= f[HEAD];
  }
}

double heldTankArea(const Project& pr, double diameter) {
  const double d = diameter / pr.unitFactors[ELEVATION];
  return d * d * kQuarterPi;
}

bool tankValuesUsable(const Project& pr, const TankRecord& tank) {
  const double area = heldTankArea(pr, tank.area), volume = pr.unitFactors[VOLUME];
  return std::isnormal(area) && std::isfinite(tank.minVolume / volume) && std::isfinite(tank.initVolume / volume) &&
         std::isfinite(tank.maxVolume / volume);
}

void convertUnits(Project& pr) {
  const auto& f = pr.unitFactors;

  // ---- nodes
  for (int i = 1; i <= pr.nodeCount; ++i) {
    NodeRecord& node = pr.nodes[i];
    node.elevation /= f[ELEVATION];
    node.initQuality /= f[QUALITY];
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    NodeRecord& node = pr.nodes[i];
    for (DemandEntry& d : node.demands) d.baseDemand /= f[DEMAND];
    if (node.emitterCoeff > 0.0) {
      node.emitterCoeff = heldEmitterCoefficient(pr, node.emitterCoeff, pr.emitterExpInverse);
    }
  }

  // ---- storage nodes: levels become heads, the diameter an area
  for (int i = 1; i <= pr.tankCount; ++i) {
    TankRecord& tank = pr.tanks[i];
    const NodeRecord& node = pr.nodes[tank.node];
    tank.initHead = tank.initHead / f[ELEVATION] + node.elevation;
    tank.minHead = tank.minHead / f[ELEVATION] + node.elevation;
    tank.maxHead = tank.maxHead / f[ELEVATION] + node.elevation;
    tank.area = heldTankArea(pr, tank.area);
    tank.initVolume /= f[VOLUME];
    tank.minVolume /= f[VOLUME];
    tank.maxVolume /= f[VOLUME];
    tank.bulkCoeff *= kPerDay;
    tank.volume = tank.initVolume;
    tank.quality = node.initQuality;
    tank.mixZoneVolume = tank.maxVolume * tank.mixZoneVolume;
  }

  // ---- pressure-driven demand and convergence limits
  pr.minPressure /= f[PRESSURE];
  pr.requiredPressure /= f[PRESSURE];
  pr.headErrorLimit /= f[HEAD];
  pr.flowChangeLimit /= f[FLOW];

  // ---- reaction options
  pr.limitingConc /= f[QUALITY];
  pr.qualityTolerance /= f[QUALITY];
  pr.globalBulkCoeff *= kPerDay;
  pr.globalWallCoeff *= kPerDay;

  // ---- links
  for (int k = 1; k <= pr.linkCount; ++k) {
    LinkRecord& link = pr.links[k];
    if (link.type <= PIPE) {
      if (pr.headlossFormula == DW) link.roughness /= (f[ELEVATION] * 1000.0);  // millifeet or mm -> ft
      link.diameter /= f[DIAMETER];
      link.length /= f[LENGTH];
      link.minorLoss = heldMinorLoss(link.minorLoss, link.diameter);
      link.bulkCoeff *= kPerDay;
      link.wallCoeff *= kPerDay;
    } else if (link.type == PUMP) {
      convertPumpCurve(pr, pr.pumps[pumpIndexOf(link)]);
    } else {
      link.diameter /= f[DIAMETER];
      link.minorLoss = heldMinorLoss(link.minorLoss, link.diameter);
      if (link.roughness != kMissing) {
        if (link.type == PRV || link.type == PSV || link.type == PBV)
          link.roughness /= f[PRESSURE];
        else if (link.type == FCV)
          link.roughness /= f[FLOW];
      }
    }
    computeResistance(pr, k);
  }

  // ---- simple controls: trigger levels become heads
  for (int c = 1; c <= pr.controlCount; ++c) {
    ControlRecord& control = pr.controls[c];
    if (control.link == 0) continue;
    if (control.node > 0) {
      const int n = control.node;
      const double factor = (n > pr.junctionCount) ? f[ELEVATION] : f[PRESSURE];
      control.grade = pr.nodes[n].elevation + control.grade / factor;
    }
    if (control.setting != kMissing) {
      const int type = pr.links[control.link].type;
      if (type == PRV || type == PSV || type == PBV)
        control.setting /= f[PRESSURE];
      else if (type == FCV)
        control.setting /= f[FLOW];
    }
  }
}

bool linkValuesUsable(const LinkRecord& link) {
  if (link.type == PUMP) return true;
  if (!std::isfinite(link.minorLoss)) return false;
  if (link.type > PIPE) return true;
  return std::isnormal(link.resistance) && std::isfinite(link.wallCoeff);
}


// ------------------------------------------------------------ curves

// Piecewise-linear value of a curve of n points at xValue; the end values
// hold outside its range.
double interpolate(int n, const double* x, const double* y, double xValue) {
  if (n <= 0) return 0.0;
  if (xValue <= x[0]) return y[0];
  for (int i = 1; i < n; ++i) {
    if (xValue <= x[i]) {
      const double dx = x[i] - x[i - 1];
      if (std::fabs(dx) < 1.0e-6) return y[i];
      return y[i] - (y[i] - y[i - 1]) * (x[i] - xValue) / dx;
    }
  }
  return y[n - 1];
}

}  // namespace queltah
