// modify.cpp - the modification functions: simple controls, node and link
// properties, time patterns, time parameters, analysis options and the
// water-quality analysis type.
//
// Values arrive in the user's units and are stored in internal units the
// way the input reader would have stored them, so that the queries read
// back what was set. Every range and value check comes before any change:
// a refused call leaves the project as it was (the two exceptions are
// marked where they happen). Derived data (tank volumes, pipe resistances,
// internal emitter coefficients, current heads) follow the change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "input/input.h"
#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kQuarterPi = 0.7853981635;
constexpr double kMinorLossFactor = 0.02517;  // internal K form: 0.02517 K / d^4
constexpr double kChemQualityFactor = 0.03531447540346788;  // 1 / 28.317

bool validNode(const Project& pr, int i) { return i >= 1 && i <= pr.nodeCount; }
bool validLink(const Project& pr, int i) { return i >= 1 && i <= pr.linkCount; }
bool validPattern(const Project& pr, int i) { return i >= 1 && i <= pr.patternCount; }
bool isPipe(const LinkRecord& link) { return link.type == CV || link.type == PIPE; }

// Nearest integer, halves away from zero, for a host's value of any size:
// values beyond the int range are held at its ends, and NaN counts as 0.
int roundHostValue(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return roundToInt(v);
}

// The integer part of a positive value, held at the int range.
int integerPart(double v) {
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// The codes a host may set; a value that is not a finite number is refused
// for them as out of range (no input file could hold it), and the others
// stay refused as codes.
bool settableNodeCode(int code) {
  return (code >= TK_ELEVATION && code <= TK_TANKLEVEL) || code == TK_MIXMODEL ||
         (code >= TK_TANKDIAM && code <= TK_MINVOLUME) || (code >= TK_MINLEVEL && code <= TK_TANK_KBULK);
}
bool settableLinkCode(int code) {
  return (code >= TK_DIAMETER && code <= TK_KWALL) || code == TK_STATUS || code == TK_SETTING;
}

DemandEntry* firstDemandCategory(NodeRecord& node) {
  DemandEntry* last = nullptr;
  for (DemandEntry& d : node.demands) last = &d;
  return last;
}

// A valve or pump setting from the user's units; false for a GPV, whose
// setting is its curve and cannot be given as a number.
bool settingFromUser(const Project& pr, int linkType, double value, double* setting) {
  switch (linkType) {
    case PRV:
    case PSV:
    case PBV: *setting = value / pr.unitFactors[PRESSURE]; return true;
    case FCV: *setting = value / pr.unitFactors[FLOW]; return true;
    case GPV: return false;
    default: *setting = value; return true;  // pump speed, TCV coefficient
  }
}

// ---------------------------------------------------------------- nodes

// A tank of no volume (an added one) has a whole mixing zone, its fraction
// reads 1: as its volume grows, its mixing zone stays the whole tank.
void setMaxVolume(TankRecord& tank, double v) {
  if (!(tank.maxVolume > 0.0) || tank.mixZoneVolume == tank.maxVolume) tank.mixZoneVolume = v;
  tank.maxVolume = v;
}

// Codes that change tanks only: the value is checked for every node, but
// junctions and reservoirs are left as they are.
int setTankValue(Project& pr, int i, int code, double value) {
  const int t = i - pr.junctionCount;
  TankRecord* tank = isTank(pr, i) ? &pr.tanks[t] : nullptr;
  const double elevation = pr.nodes[i].elevation;
  const double* uf = pr.unitFactors.data();
  switch (code) {
    case TK_MIXMODEL: {
      int j = roundHostValue(value);
      if (j < MIX_MIXED || j > MIX_LIFO) return TK_ERR_ILLEGAL_VALUE;
      if (tank) tank->mixModel = static_cast<uint8_t>(j);
      return 0;
    }
    case TK_TANKDIAM:
      if (value <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      if (tank) {
        double d = value / uf[ELEVATION];
        tank->area = d * d * kQuarterPi;
        tank->minVolume = tankVolume(pr, t, tank->minHead);
        tank->initVolume = tankVolume(pr, t, tank->initHead);
        setMaxVolume(*tank, tankVolume(pr, t, tank->maxHead));
      }
      return 0;
    case TK_MINVOLUME:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      if (tank) {
        tank->minVolume = value / uf[VOLUME];
        tank->initVolume = tankVolume(pr, t, tank->initHead);
        setMaxVolume(*tank, tankVolume(pr, t, tank->maxHead));
      }
      return 0;
    case TK_MINLEVEL:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      if (tank) {
        if (tank->volumeCurve > 0) return TK_ERR_ILLEGAL_VALUE;
        // The levels stay in the order an input must give them (lowest,
        // initial, highest), as the initial level is held between the
        // others: a file of the network reopens, and the tank runs.
        const double h = value / uf[ELEVATION] + elevation;
        if (h > tank->initHead || h > tank->maxHead) return TK_ERR_ILLEGAL_VALUE;
        // The volume at the new minimum on the tank's present volume
        // relation, taken before the minimum moves: so the initial and
        // maximum volumes stay those of their levels.
        tank->minVolume = tankVolume(pr, t, h);
        tank->minHead = h;
      }
      return 0;
    case TK_MAXLEVEL:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      if (tank) {
        if (tank->volumeCurve > 0) return TK_ERR_ILLEGAL_VALUE;
        const double h = value / uf[ELEVATION] + elevation;
        if (h < tank->initHead || h < tank->minHead) return TK_ERR_ILLEGAL_VALUE;  // in order, as above
        tank->maxHead = h;
        setMaxVolume(*tank, tankVolume(pr, t, tank->maxHead));
      }
      return 0;
    case TK_MIXFRACTION:
      if (value < 0.0 || value > 1.0) return TK_ERR_ILLEGAL_VALUE;
      if (tank) tank->mixZoneVolume = value * tank->maxVolume;
      return 0;
    case TK_TANK_KBULK:
      if (tank) {
        tank->bulkCoeff = value / kSecondsPerDay;
        pr.reactionsPresent = 1;
      }
      return 0;
    default:
      return TK_ERR_PARAM_CODE;
  }
}

int setNodeValue(Project& pr, int i, int code, double value) {
  NodeRecord& node = pr.nodes[i];
  const bool storage = isStorage(pr, i);
  TankRecord* tank = storage ? &pr.tanks[i - pr.junctionCount] : nullptr;
  const double* uf = pr.unitFactors.data();
  switch (code) {
    case TK_ELEVATION:
      if (!storage) {
        node.elevation = value / uf[ELEVATION];
      } else {
        // The whole storage node moves: its levels above the bottom stay.
        double delta = value / uf[ELEVATION] - node.elevation;
        tank->initHead += delta;
        tank->minHead += delta;
        tank->maxHead += delta;
        node.elevation += delta;
        pr.nodeHead[i] += delta;
      }
      return 0;
    case TK_BASEDEMAND:
      if (DemandEntry* d = storage ? nullptr : firstDemandCategory(node))
        d->baseDemand = value / uf[FLOW];
      return 0;
    case TK_PATTERN: {
      int j = roundHostValue(value);
      if (j < 0 || j > pr.patternCount) return TK_ERR_UNDEF_PATTERN;
      if (storage) tank->pattern = j;
      else if (DemandEntry* d = firstDemandCategory(node)) d->pattern = j;
      return 0;
    }
    case TK_EMITTER:
      if (storage) return TK_ERR_UNDEF_NODE;
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      node.emitterCoeff =
          value > 0.0 ? std::pow(uf[FLOW] / value, pr.emitterExpInverse) / uf[PRESSURE] : 0.0;
      return 0;
    case TK_INITQUAL:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      node.initQuality = value / uf[QUALITY];
      if (storage) tank->quality = node.initQuality;
      return 0;
    case TK_SOURCEQUAL:
    case TK_SOURCEPAT:
    case TK_SOURCETYPE: {
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      // The new source record stays even when the value is refused below.
      if (!node.source) node.source = std::make_unique<SourceRecord>();
      SourceRecord& src = *node.source;
      if (code == TK_SOURCEQUAL) {
        src.strength = value;
        return 0;
      }
      int j = roundHostValue(value);
      if (code == TK_SOURCEPAT) {
        if (j > pr.patternCount) return TK_ERR_UNDEF_PATTERN;
        src.pattern = j;
      } else {
        if (j > FLOWPACED) return TK_ERR_PARAM_CODE;
        src.type = static_cast<uint8_t>(j);
      }
      return 0;
    }
    case TK_TANKLEVEL: {
      if (!storage) return TK_ERR_PARAM_CODE;
      if (tank->area != 0.0) {
        double h = value / uf[ELEVATION] + node.elevation;
        if (h > tank->maxHead || h < tank->minHead) return TK_ERR_ILLEGAL_VALUE;
        tank->initHead = h;
        tank->initVolume = tankVolume(pr, i - pr.junctionCount, h);
        pr.nodeHead[i] = h;
      } else {  // a reservoir: the value is its fixed head
        double h = value / uf[ELEVATION];
        tank->initHead = tank->minHead = tank->maxHead = h;
        node.elevation = h;
        pr.nodeHead[i] = h;
      }
      return 0;
    }
    case TK_MIXMODEL:
    case TK_TANKDIAM:
    case TK_MINVOLUME:
    case TK_MINLEVEL:
    case TK_MAXLEVEL:
    case TK_MIXFRACTION:
    case TK_TANK_KBULK:
      return setTankValue(pr, i, code, value);
    default:
      return TK_ERR_PARAM_CODE;
  }
}

// ---------------------------------------------------------------- links

// Status codes 4 and 11: 1 opens, 0 closes.
int setLinkStatusValue(Project& pr, int i, double value, uint8_t* status, double* setting) {
  if (pr.links[i].type == CV) return TK_ERR_CONTROL_CV;
  int j = roundHostValue(value);
  if (j != 0 && j != 1) return TK_ERR_PARAM_CODE;
  setLinkStatus(pr, i, j, status, setting);
  return 0;
}

// Applies a change of a link's head-loss values and its resistance; a
// change that leaves them unusable (past the range of a double) is undone
// and refused with 202.
template <class Change>
int changeHeadLossValues(Project& pr, int i, Change change) {
  LinkRecord& link = pr.links[i];
  const LinkRecord before = link;
  change(link);
  computeResistance(pr, i);
  if (linkValuesUsable(link)) return 0;
  link.diameter = before.diameter;
  link.length = before.length;
  link.roughness = before.roughness;
  link.minorLoss = before.minorLoss;
  link.resistance = before.resistance;
  return TK_ERR_ILLEGAL_VALUE;
}

int setRoughness(Project& pr, int i, double value) {
  LinkRecord& link = pr.links[i];
  if (!isPipe(link)) return 0;
  if (value <= 0.0) return TK_ERR_ILLEGAL_VALUE;
  return changeHeadLossValues(pr, i, [&](LinkRecord& l) {
    l.roughness = value;
    if (pr.headlossFormula == DW) l.roughness /= pr.unitFactors[ELEVATION] * 1000.0;
  });
}

// Setting codes 5 and 12; a pipe's setting is its roughness.
int setLinkSettingValue(Project& pr, int i, double value, uint8_t* status, double* setting) {
  if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
  const LinkRecord& link = pr.links[i];
  if (isPipe(link)) return setRoughness(pr, i, value);
  double converted = 0.0;
  if (!settingFromUser(pr, link.type, value, &converted)) return TK_ERR_ILLEGAL_VALUE;
  setLinkSetting(pr, i, converted, status, setting);
  return 0;
}

int setLinkValue(Project& pr, int i, int code, double value) {
  LinkRecord& link = pr.links[i];
  const double* uf = pr.unitFactors.data();
  const bool pump = link.type == PUMP;
  switch (code) {
    case TK_DIAMETER: {
      if (pump) return 0;
      if (value <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      return changeHeadLossValues(pr, i, [&](LinkRecord& l) {
        const double dNew = value / uf[DIAMETER];
        const double ratio = l.diameter / dNew;
        // Keeps the user's K; no loss stays no loss (0 x inf is not a number).
        if (l.minorLoss != 0.0) l.minorLoss *= ratio * ratio * ratio * ratio;
        l.diameter = dNew;
      });
    }
    case TK_LENGTH:
      if (!isPipe(link)) return 0;
      if (value <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      return changeHeadLossValues(pr, i, [&](LinkRecord& l) { l.length = value / uf[LENGTH]; });
    case TK_ROUGHNESS:
      return setRoughness(pr, i, value);
    case TK_MINORLOSS: {
      if (pump) return 0;
      if (value <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      return changeHeadLossValues(pr, i, [&](LinkRecord& l) {
        const double d = l.diameter;
        l.minorLoss = kMinorLossFactor * value / (d * d * d * d);
      });
    }
    case TK_INITSTATUS:
      return setLinkStatusValue(pr, i, value, &link.initStatus, &link.roughness);
    case TK_INITSETTING:
      return setLinkSettingValue(pr, i, value, &link.initStatus, &link.roughness);
    case TK_KBULK:
      if (isPipe(link)) {
        link.bulkCoeff = value / kSecondsPerDay;
        pr.reactionsPresent = 1;
      }
      return 0;
    case TK_KWALL:
      if (isPipe(link)) {
        link.wallCoeff = value / kSecondsPerDay;
        pr.reactionsPresent = 1;
      }
      return 0;
    case TK_STATUS:
      return setLinkStatusValue(pr, i, value, &pr.linkStatus[i], &pr.linkSetting[i]);
    case TK_SETTING:
      return setLinkSettingValue(pr, i, value, &pr.linkStatus[i], &pr.linkSetting[i]);
    default:
      return TK_ERR_PARAM_CODE;
  }
}

// ---------------------------------------------------------------- controls

int setControl(Project& pr, int c, int type, int link, double setting, int node, double level) {
  if (c < 1 || c > pr.controlCount) return TK_ERR_UNDEF_CONTROL;
  ControlRecord& control = pr.controls[c];
  if (link == 0) {  // disables the control; nothing else is looked at
    control.link = 0;
    return 0;
  }
  if (!validLink(pr, link)) return TK_ERR_UNDEF_LINK;
  const LinkRecord& target = pr.links[link];
  if (target.type == CV) return TK_ERR_CONTROL_CV;
  if (type < LOWLEVEL || type > TIMEOFDAY) return TK_ERR_PARAM_CODE;
  const bool levelControl = type == LOWLEVEL || type == HILEVEL;
  if (levelControl) {
    if (!validNode(pr, node)) return TK_ERR_UNDEF_NODE;
  } else {
    node = 0;
  }
  if (setting < 0.0 || level < 0.0 || !std::isfinite(setting) || !std::isfinite(level)) return TK_ERR_ILLEGAL_VALUE;

  uint8_t status = ACTIVE;
  double s = setting;
  switch (target.type) {
    case PIPE:
    case PUMP:
      status = setting != 0.0 ? OPEN : CLOSED;
      break;
    case PRV:
    case PSV:
    case PBV:
      s = setting / pr.unitFactors[PRESSURE];
      break;
    case FCV:
      s = setting / pr.unitFactors[FLOW];
      break;
    case GPV:
      if (setting == 0.0) status = CLOSED;
      else if (setting == 1.0) status = OPEN;
      else return TK_ERR_ILLEGAL_VALUE;
      s = target.roughness;  // the GPV's curve index
      break;
    default:  // TCV
      break;
  }

  double grade = level;
  if (levelControl) {
    double factor = isStorage(pr, node) ? pr.unitFactors[ELEVATION] : pr.unitFactors[PRESSURE];
    grade = level / factor + pr.nodes[node].elevation;
  }
  int time = 0;
  if (type == TIMER) time = roundHostValue(grade);
  else if (type == TIMEOFDAY) time = roundHostValue(grade) % 86400;

  control.type = static_cast<uint8_t>(type);
  control.link = link;
  control.node = node;
  control.status = status;
  control.setting = s;
  control.grade = grade;
  control.time = time;
  return 0;
}

// ---------------------------------------------------------------- times, options

int setTimeParam(Project& pr, int code, int value) {
  if (pr.hydraulicsOpen || pr.qualityOpen) return TK_ERR_SOLVER_ACTIVE;
  if (value < 0) return TK_ERR_ILLEGAL_VALUE;
  // A run the int clock could not carry to its end is refused.
  if ((code == TK_DURATION || code == TK_HYDSTEP) && value > kMaxClockTime) return TK_ERR_ILLEGAL_VALUE;
  switch (code) {
    case TK_DURATION:
      pr.duration = value;
      if (pr.duration < pr.reportStart) pr.reportStart = 0;
      break;
    case TK_HYDSTEP:
      if (value == 0) return TK_ERR_ILLEGAL_VALUE;
      pr.hydStep = std::min({value, pr.patternStep, pr.reportStep});
      pr.qualStep = std::min(pr.qualStep, pr.hydStep);
      break;
    case TK_QUALSTEP:
      if (value == 0) return TK_ERR_ILLEGAL_VALUE;
      pr.qualStep = std::min(value, pr.hydStep);
      break;
    case TK_PATTERNSTEP:
      if (value == 0) return TK_ERR_ILLEGAL_VALUE;
      pr.patternStep = value;
      pr.hydStep = std::min(pr.hydStep, value);
      break;
    case TK_PATTERNSTART:
      pr.patternStart = value;
      break;
    case TK_REPORTSTEP:
      if (value == 0) return TK_ERR_ILLEGAL_VALUE;
      pr.reportStep = value;
      pr.hydStep = std::min(pr.hydStep, value);
      break;
    case TK_REPORTSTART:
      if (value > pr.duration) return TK_ERR_ILLEGAL_VALUE;
      pr.reportStart = value;
      break;
    case TK_RULESTEP:
      if (value == 0) return TK_ERR_ILLEGAL_VALUE;
      pr.ruleStep = std::min(value, pr.hydStep);
      break;
    case TK_STATISTIC:
      if (value > STAT_RANGE) return TK_ERR_ILLEGAL_VALUE;
      pr.statisticType = static_cast<uint8_t>(value);
      break;
    default:
      return TK_ERR_PARAM_CODE;
  }
  return 0;
}

// The options of queltah_projects.h: the demand model, its pressures (in
// the user's pressure units) and the extra convergence limits.
int setNewerOption(Project& pr, int code, double value) {
  if (code < QT_DEMANDMODEL || code > QT_FLOWCHANGE) return TK_ERR_PARAM_CODE;
  if (!std::isfinite(value)) return TK_ERR_ILLEGAL_VALUE;
  const double pressure = value / pr.unitFactors[PRESSURE];
  switch (code) {
    case QT_DEMANDMODEL:
      if (value != QT_DDA && value != QT_PDA) return TK_ERR_ILLEGAL_VALUE;
      pr.demandModel = value == QT_PDA ? DEMAND_PDA : DEMAND_DDA;
      return 0;
    case QT_MINPRESSURE:
      if (!(pressure < pr.requiredPressure)) return TK_ERR_ILLEGAL_VALUE;
      pr.minPressure = pressure;
      return 0;
    case QT_REQPRESSURE:
      if (!(pressure > pr.minPressure)) return TK_ERR_ILLEGAL_VALUE;
      pr.requiredPressure = pressure;
      return 0;
    case QT_PRESSEXPON:
      if (!(value > 0.0)) return TK_ERR_ILLEGAL_VALUE;
      pr.pressureExponent = value;
      return 0;
    case QT_HEADERROR:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      pr.headErrorLimit = value / pr.unitFactors[HEAD];
      return 0;
    default:  // QT_FLOWCHANGE
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      pr.flowChangeLimit = value / pr.unitFactors[FLOW];
      return 0;
  }
}

int setOption(Project& pr, int code, double value) {
  // No input file could hold a value that is not a finite number.
  if (!std::isfinite(value) && code >= TK_TRIALS && code <= TK_DEMANDMULT) return TK_ERR_ILLEGAL_VALUE;
  switch (code) {
    case TK_TRIALS:
      if (!(value >= 1.0)) return TK_ERR_ILLEGAL_VALUE;
      pr.trials = integerPart(value);
      return 0;
    case TK_ACCURACY:
      // The limits are compared in double: a host's 0.1f lies just above 0.1.
      if (!(value >= 1.0e-5 && value <= 0.1)) return TK_ERR_ILLEGAL_VALUE;
      pr.accuracy = value;
      return 0;
    case TK_TOLERANCE:
      if (value < 0.0) return TK_ERR_ILLEGAL_VALUE;
      pr.qualityTolerance = value / pr.unitFactors[QUALITY];
      return 0;
    case TK_EMITEXPON: {
      if (!(value > 0.0)) return TK_ERR_ILLEGAL_VALUE;
      // Each user coefficient is read back as the query returns it (a float)
      // under the old exponent and stored again under the new one.
      const double e = 1.0 / value;
      for (int i = 1; i <= pr.junctionCount; i++) {
        double k = static_cast<float>(userEmitterCoefficient(pr, i));
        if (k > 0.0) pr.nodes[i].emitterCoeff = heldEmitterCoefficient(pr, k, e);
      }
      pr.emitterExpInverse = e;
      return 0;
    }
    case TK_DEMANDMULT:
      if (!(value > 0.0)) return TK_ERR_ILLEGAL_VALUE;
      pr.demandMultiplier = value;
      return 0;
    default:
      return setNewerOption(pr, code, value);
  }
}

// A chemical's name or units as the input file can hold them, in quotes
// when blank or empty: no semicolon (it ends the line), no line end, no
// quote that would open or close the quoted text, and a name that the
// QUALITY option would not take for another analysis.
bool writableChemText(const char* text, bool isName) {
  char cut[kIdSize];
  copyCut(cut, kMaxIdLength + 1, text);
  if (std::strpbrk(cut, ";\n\r") != nullptr || cut[0] == '"') return false;
  if (std::strchr(cut, '"') != nullptr && std::strpbrk(cut, " \t") != nullptr) return false;
  if (!isName) return true;
  for (const char* keyword : {"NONE", "AGE", "TRACE"})
    if (matchKeyword(cut, keyword)) return false;
  return true;
}

// A name the QUALITY option takes as CHEM (such as "Chemical") keeps the
// analysis but not the names: the file reopens with the default ones, so
// only those are taken.
bool writableChemNames(const char* name, const char* units) {
  if (!writableChemText(name, true) || !writableChemText(units, false)) return false;
  char cut[kIdSize];
  copyCut(cut, kMaxIdLength + 1, name);
  if (!matchKeyword(cut, "CHEM")) return true;
  const NetworkOptions defaults;
  char cutUnits[kIdSize];
  copyCut(cutUnits, kMaxIdLength + 1, units);
  return std::strcmp(cut, defaults.chemName) == 0 && std::strcmp(cutUnits, defaults.chemUnits) == 0;
}

int setQualType(Project& pr, int type, const char* chemName, const char* chemUnits,
                const char* traceNodeId) {
  if (type < QUAL_NONE || type > QUAL_TRACE) return TK_ERR_PARAM_CODE;
  if (type == QUAL_CHEM && !writableChemNames(chemName ? chemName : "", chemUnits ? chemUnits : ""))
    return TK_ERR_FORMAT;
  pr.qualityType = static_cast<uint8_t>(type);
  double factor = 1.0;
  ReportFieldRecord& qualityField = pr.reportFields[QUALITY];
  switch (type) {
    case QUAL_CHEM:
      copyCut(pr.chemName, kMaxIdLength + 1, chemName);
      copyCut(pr.chemUnits, kMaxIdLength + 1, chemUnits);
      copyCut(qualityField.units, kMaxIdLength + 1, pr.chemUnits);
      {
        char rateLabel[kIdSize + 8];
        std::snprintf(rateLabel, sizeof rateLabel, "%s/日", pr.chemUnits);
        copyCut(pr.reportFields[REACTRATE].units, kMaxIdLength + 1, rateLabel);  // cut to 31 bytes
      }
      factor = kChemQualityFactor;
      break;
    case QUAL_TRACE: {
      // The type is already TRACE when the node turns out unknown.
      pr.traceNode = traceNodeId ? findNode(pr, traceNodeId) : 0;
      if (pr.traceNode == 0) return TK_ERR_UNDEF_NODE;
      copyCut(pr.chemName, kMaxIdLength + 1, "% from");
      copyCut(pr.chemUnits, kMaxIdLength + 1, pr.nodes[pr.traceNode].id);
      copyCut(qualityField.units, kMaxIdLength + 1, "% from");
      break;
    }
    case QUAL_AGE:
      copyCut(pr.chemName, kMaxIdLength + 1, "AGE");
      copyCut(pr.chemUnits, kMaxIdLength + 1, "hrs");
      copyCut(qualityField.units, kMaxIdLength + 1, "hrs");
      break;
    default:
      break;
  }
  pr.unitFactors[QUALITY] = factor;
  pr.unitFactors[LINKQUALITY] = factor;
  pr.unitFactors[REACTRATE] = factor;
  return 0;
}

// ---------------------------------------------------------------- patterns


int addPattern(Project& pr, const char* id) {
  for (int i = 1; i <= pr.patternCount; i++)
    if (std::strcmp(pr.patterns[i].id, id) == 0) return TK_ERR_DUPLICATE_ID;
  if (std::strlen(id) > static_cast<size_t>(kMaxIdLength) || !writableId(id)) return TK_ERR_FORMAT;
  // Build the longer table completely before anything is replaced, so that
  // an allocation failure leaves the project as it was.
  std::vector<PatternRecord> table(static_cast<size_t>(pr.patternCount) + 2);
  for (int i = 0; i <= pr.patternCount; i++) table[i] = pr.patterns[i];
  PatternRecord& added = table[pr.patternCount + 1];
  copyCut(added.id, kMaxIdLength + 1, id);
  added.length = 1;
  added.factors.assign(1, 1.0);
  pr.patterns.swap(table);
  pr.patternCount += 1;
  pr.maxPatterns += 1;
  return 0;
}

int setPattern(Project& pr, int i, const float* factors, int n) {
  if (!validPattern(pr, i)) return TK_ERR_UNDEF_PATTERN;
  if (n <= 0 || factors == nullptr) return TK_ERR_ILLEGAL_VALUE;
  for (int j = 0; j < n; j++)
    if (!std::isfinite(factors[j])) return TK_ERR_ILLEGAL_VALUE;
  std::vector<double> values(factors, factors + n);
  PatternRecord& p = pr.patterns[i];
  p.factors.swap(values);
  p.length = n;
  return 0;
}

}  // namespace

bool writableId(const char* id) {
  if (id[0] == '\0' || id[0] == '[') return false;
  for (const char* c = id; *c != '\0'; ++c)
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '"' || *c == ';') return false;
  return true;
}

}  // namespace queltah

using namespace queltah;

extern "C" {

int TKsetcontrol(int control, int type, int link, float setting, int node, float level) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    return setControl(pr, control, type, link, setting, node, level);
  });
}

int TKsetnodevalue(int index, int code, float value) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, index)) return TK_ERR_UNDEF_NODE;
    if (!std::isfinite(value) && settableNodeCode(code)) return TK_ERR_ILLEGAL_VALUE;
    return setNodeValue(pr, index, code, value);
  });
}

int TKsetlinkvalue(int index, int code, float value) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, index)) return TK_ERR_UNDEF_LINK;
    if (!std::isfinite(value) && settableLinkCode(code)) return TK_ERR_ILLEGAL_VALUE;
    return setLinkValue(pr, index, code, value);
  });
}

int TKaddpattern(const char* id) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    const HostText text(pr, id ? id : "");
    if (!text.ok()) return TK_ERR_FORMAT;  // an ID the input file could not hold
    return addPattern(pr, text.c_str());
  });
}

int TKsetpattern(int pattern, const float* factors, int n) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    return setPattern(pr, pattern, factors, n);
  });
}

int TKsetpatternvalue(int pattern, int period, float value) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validPattern(pr, pattern)) return TK_ERR_UNDEF_PATTERN;
    PatternRecord& p = pr.patterns[pattern];
    if (period < 1 || period > p.length) return TK_ERR_PARAM_CODE;
    if (!std::isfinite(value)) return TK_ERR_ILLEGAL_VALUE;
    p.factors[period - 1] = value;
    return 0;
  });
}

int TKsettimeparam(int code, int value) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    return setTimeParam(pr, code, value);
  });
}

int TKsetoption(int code, float value) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    return setOption(pr, code, value);
  });
}

int TKsetqualtype(int qualityType, const char* chemName, const char* chemUnits,
                  const char* traceNodeId) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    const HostText name(pr, chemName), units(pr, chemUnits), trace(pr, traceNodeId);
    if (!name.ok() || !units.ok() || !trace.ok()) return TK_ERR_FORMAT;
    return setQualType(pr, qualityType, name.c_str(), units.c_str(), trace.c_str());
  });
}

}  // extern "C"
