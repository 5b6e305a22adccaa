// queries.cpp - the query functions: counts, IDs, types, node and link
// values, patterns, options, time parameters and simple controls, each
// converted from internal units into the user's units.
//
// Every function stores its neutral out-value first, then checks that a
// project is open (102), then the index (203 node, 204 link, 205 pattern,
// 241 control), then the parameter code (251). None changes the project.
#include <cmath>
#include <cstring>
#include <limits>

#include "hydraulics/hydraulics.h"
#include "network/encoding.h"
#include "network/network.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

constexpr double kPi = 3.141592653589793;
// Reaction coefficients are held per second and handed out per day, so a stored 0.00001 reads as
// 0.864.
constexpr double kSecondsPerDay = 86400.0;
// Inverse of 0.02517, the factor of the internal minor-loss form.
constexpr double kInverseMinorLossFactor = 39.729837107667855;
// Times the diameter squared this gives a round section's area: a diameter of 2 gives 3.14.
constexpr double kQuarterPi = 0.7853981635;

// Valid indexes run from 1 to the count, so 0 is refused and an empty table refuses everything.
// The value functions below index the tables without checking again, so one of these tests has to
// pass first.
bool validNode(const Project& pr, int i) { return i >= 1 && i <= pr.nodeCount; }
bool validLink(const Project& pr, int i) { return i >= 1 && i <= pr.linkCount; }
bool validPattern(const Project& pr, int i) { return i >= 1 && i <= pr.patternCount; }

// Only for these two types does a link's roughness field hold a roughness. For the other types
// linkValue reads the same field as the initial setting.
bool isPipe(const LinkRecord& link) { return link.type == CV || link.type == PIPE; }

// Relies on the order of the status values: CLOSED and everything below it count as shut,
// everything above as open. A new status has to be placed on the right side of CLOSED.
bool linkIsOpen(const Project& pr, int i) { return pr.linkStatus[i] > CLOSED; }

// The category the toolkit treats as a junction's demand: the last entry
// of the list, which is the first category read.
const DemandEntry* firstDemandCategory(const NodeRecord& node) {
  // Stays null for an empty list. nodeValue tests for that and reports a base demand and pattern
  // of 0.
  const DemandEntry* last = nullptr;
  for (const DemandEntry& d : node.demands) last = &d;
  return last;
}

// Pipe roughness in the user's units (millifeet or millimetres under D-W).
double userRoughness(const Project& pr, const LinkRecord& link) {
  // Relies on the type order, with CV and PIPE at the bottom: pumps and valves lie above PIPE and
  // read 0, because their field holds a setting instead.
  if (link.type > PIPE) return 0.0;
  // Under D-W the roughness is a length, so it takes the elevation factor and then 1000 for the
  // milli unit: a stored 0.00085 with a factor of 1 reads 0.85. Under the other formulas it is
  // passed on unscaled.
  if (pr.headlossFormula == DW) return link.roughness * pr.unitFactors[ELEVATION] * 1000.0;
  return link.roughness;
}

// Reads one quantity of node i into *v in the user's units and returns 0, or returns an error code
// and leaves *v alone. The index must already be valid. Codes with a rule of their own are settled
// in the first switch; the rest must fall in the storage range tested after it.
int nodeValue(const Project& pr, int i, int code, double* v) {
  const NodeRecord& node = pr.nodes[i];
  const double* uf = pr.unitFactors.data();
  const bool storage = isStorage(pr, i);
  // Storage nodes are numbered after the junctions, so with 10 junctions node 12 is tanks[2]. The
  // pointer is null for a junction and may be followed only where storage is known to be true.
  const TankRecord* tank = storage ? &pr.tanks[i - pr.junctionCount] : nullptr;
  switch (code) {
    case TK_ELEVATION:
      *v = node.elevation * uf[ELEVATION];
      return 0;
    case TK_BASEDEMAND: {
      const DemandEntry* d = storage ? nullptr : firstDemandCategory(node);
      *v = d ? d->baseDemand * uf[FLOW] : 0.0;
      return 0;
    }
    // A storage node has a pattern of its own, while a junction takes that of its demand category.
    // A junction without a category reads 0, the constant pattern.
    case TK_PATTERN: {
      if (storage) {
        *v = tank->pattern;
      } else {
        const DemandEntry* d = firstDemandCategory(node);
        *v = d ? d->pattern : 0.0;
      }
      return 0;
    }
    case TK_EMITTER:
      *v = userEmitterCoefficient(pr, i);
      return 0;
    case TK_INITQUAL:
      *v = node.initQuality * uf[QUALITY];
      return 0;
    case TK_SOURCEQUAL:
    case TK_SOURCEPAT:
    case TK_SOURCETYPE:
    case TK_SOURCEMASS: {
      const SourceRecord* src = node.source.get();
      // A node without a source gives an error, not 0, so a host can tell a missing source from
      // one of zero strength.
      if (!src) return TK_ERR_UNDEF_SOURCE;
      if (code == TK_SOURCEQUAL) *v = src->strength;
      else if (code == TK_SOURCEPAT) *v = src->pattern;
      else if (code == TK_SOURCETYPE) *v = src->type;
      else *v = src->massRate;
      return 0;
    }
    case TK_TANKLEVEL:
      // Asking a junction for this level is an error, unlike the storage quantities further down,
      // which read 0 for a junction.
      if (!storage) return TK_ERR_PARAM_CODE;
      *v = (tank->initHead - node.elevation) * uf[ELEVATION];
      return 0;
    case TK_DEMAND:
      *v = pr.nodeDemand[i] * uf[FLOW];
      return 0;
    case TK_HEAD:
      *v = pr.nodeHead[i] * uf[HEAD];
      return 0;
    // Pressure is the head above the node's own elevation: a head of 150 at elevation 100 gives
    // 50, then scaled to the pressure unit.
    case TK_PRESSURE:
      *v = (pr.nodeHead[i] - node.elevation) * uf[PRESSURE];
      return 0;
    case TK_QUALITY:
      *v = pr.nodeQuality[i] * uf[QUALITY];
      return 0;
    // The deficit table may be shorter than the node table, so the index is checked against its
    // size and a node beyond its end reads 0.
    case QT_DEMANDDEFICIT:
      *v = static_cast<size_t>(i) < pr.demandDeficit.size() ? pr.demandDeficit[i] * uf[FLOW] : 0.0;
      return 0;
    // The mixing zone's share of the full volume: 25 out of 100 gives 0.25. A junction, or a
    // storage node with no maximum volume, reads 1, which also keeps the division away from zero.
    // It is handled here because the junction rule below would make it 0.
    case TK_MIXFRACTION:
      *v = (tank && tank->maxVolume > 0.0) ? tank->mixZoneVolume / tank->maxVolume : 1.0;
      return 0;
    default:
      break;
  }
  // This test comes before the junction shortcut so that an unknown code is an error for every
  // node, not a 0 for junctions. It needs the storage codes to stay one unbroken run; a code
  // inside the run without a case below leaves *v at the caller's 0.
  if (code < TK_INITVOLUME || code > TK_TANK_KBULK) return TK_ERR_PARAM_CODE;
  if (!storage) {  // storage-only quantities read 0 for a junction
    *v = 0.0;
    return 0;
  }
  switch (code) {
    case TK_INITVOLUME: *v = tank->initVolume * uf[VOLUME]; break;
    case TK_MIXMODEL: *v = tank->mixModel; break;
    case TK_MIXZONEVOL: *v = tank->mixZoneVolume * uf[VOLUME]; break;
    // Only the area is stored, so the diameter is worked back from it as for a round tank: an area
    // of 78.54 gives 10.
    case TK_TANKDIAM: *v = std::sqrt(4.0 * tank->area / kPi) * uf[ELEVATION]; break;
    case TK_MINVOLUME: *v = tank->minVolume * uf[VOLUME]; break;
    case TK_VOLCURVE: *v = tank->volumeCurve; break;
    // Tank limits are stored as heads, and the elevation is taken off to get a level: a minimum
    // head of 110 at elevation 100 reads 10.
    case TK_MINLEVEL: *v = (tank->minHead - node.elevation) * uf[ELEVATION]; break;
    case TK_MAXLEVEL: *v = (tank->maxHead - node.elevation) * uf[ELEVATION]; break;
    case TK_TANK_KBULK: *v = tank->bulkCoeff * kSecondsPerDay; break;
    default: break;
  }
  return 0;
}

// The link counterpart of nodeValue, with the same contract: a valid index is required and *v is
// written only on success. Its one error is an unknown code; a quantity that does not apply to a
// link type reads 0 instead.
int linkValue(const Project& pr, int i, int code, double* v) {
  const LinkRecord& link = pr.links[i];
  const double* uf = pr.unitFactors.data();
  const bool pump = link.type == PUMP;
  const double d = link.diameter;
  switch (code) {
    case TK_DIAMETER:
      *v = pump ? 0.0 : d * uf[DIAMETER];
      break;
    case TK_LENGTH:
      *v = link.length * uf[LENGTH];
      break;
    case TK_ROUGHNESS:
      *v = userRoughness(pr, link);
      break;
    // Undoes the internal form, 0.02517 * K / d^4. With d = 2 and K = 1 the stored value is about
    // 0.001573; times 16 and the inverse factor it is 1 again.
    case TK_MINORLOSS:
      *v = pump ? 0.0 : link.minorLoss * d * d * d * d * kInverseMinorLossFactor;
      break;
    case TK_INITSTATUS:
      *v = link.initStatus > CLOSED ? 1.0 : 0.0;
      break;
    // Pumps and valves keep their initial setting in the roughness field, so it is converted as a
    // setting, by link type.
    case TK_INITSETTING:
      *v = isPipe(link) ? userRoughness(pr, link) : settingToUser(pr, link.type, link.roughness);
      break;
    case TK_KBULK:
      *v = link.bulkCoeff * kSecondsPerDay;
      break;
    case TK_KWALL:
      *v = link.wallCoeff * kSecondsPerDay;
      break;
    // A shut link reads 0 whatever its entry in the flow table holds; velocity and head loss
    // follow the same rule.
    case TK_FLOW:
      *v = linkIsOpen(pr, i) ? pr.linkFlow[i] * uf[FLOW] : 0.0;
      break;
    case TK_VELOCITY:
      *v = (pump || !linkIsOpen(pr, i))
               ? 0.0
               : std::fabs(pr.linkFlow[i]) / (kQuarterPi * d * d) * uf[VELOCITY];
      break;
    // The difference is taken from the start node to the end node. A pump lifting from 100 to 150
    // reads -50, while a pipe with 100 at its start and 120 at its end reads 20, because other
    // links lose their sign.
    case TK_HEADLOSS: {
      if (!linkIsOpen(pr, i)) {
        *v = 0.0;
        break;
      }
      double h = (pr.nodeHead[link.fromNode] - pr.nodeHead[link.toNode]) * uf[HEADLOSS];
      *v = pump ? h : std::fabs(h);  // a pump's loss stays negative where it adds head
      break;
    }
    case TK_STATUS:
      *v = linkIsOpen(pr, i) ? 1.0 : 0.0;
      break;
    case TK_SETTING: {
      if (isPipe(link)) {
        *v = userRoughness(pr, link);
      } else {
        // kMissing is a marker, not a number to convert. Without this test it would be scaled and
        // handed out as a setting.
        double s = pr.linkSetting[i] == kMissing ? 0.0 : pr.linkSetting[i];
        *v = settingToUser(pr, link.type, s);
      }
      break;
    }
    // A shut link uses no power and keeps the 0 set here. pumpEnergy also yields an efficiency,
    // which is dropped.
    case TK_ENERGY: {
      double kw = 0.0, efficiency = 0.0;
      if (linkIsOpen(pr, i)) pumpEnergy(pr, i, &kw, &efficiency);
      *v = kw;
      break;
    }
    default:
      return TK_ERR_PARAM_CODE;
  }
  return 0;
}

}  // namespace

// The meaning of a setting depends on the link type: a pressure for PRV, PSV and PBV, a flow for
// FCV, and a number without units otherwise. linkValue and TKgetcontrol both convert through here,
// so a new valve type needs only one change.
double settingToUser(const Project& pr, int linkType, double setting) {
  switch (linkType) {
    case PRV:
    case PSV:
    case PBV: return setting * pr.unitFactors[PRESSURE];
    case FCV: return setting * pr.unitFactors[FLOW];
    default: return setting;  // pump speed, TCV loss coefficient, GPV curve index
  }
}

// The stored coefficient is an inverse form, so a larger stored value means a smaller emitter.
// With both unit factors 1, an inverse exponent of 2 and a stored 4, the result is 1 / 4^0.5 =
// 0.5. Zero or less means no emitter and is answered first, as it could not be divided by.
double userEmitterCoefficient(const Project& pr, int node) {
  double k = pr.nodes[node].emitterCoeff;
  if (k <= 0.0) return 0.0;
  return pr.unitFactors[FLOW] /
         std::pow(k * pr.unitFactors[PRESSURE], 1.0 / pr.emitterExpInverse);
}

}  // namespace queltah

using namespace queltah;

extern "C" {

// Needs no open network, so a host can ask for the version before anything else.
int TKgetversion(int* version) {
  return guarded([&] {
    if (version == nullptr) return kNullArgument;
    *version = kVersion;
    return 0;
  });
}

int TKgetcount(int code, int* count) {
  return guarded([&] {
    if (count == nullptr) return kNullArgument;
    *count = 0;
    // The calling thread's current project, as chosen through QTuseproject. Two threads can
    // therefore get different counts from the same call.
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    switch (code) {
      case TK_NODECOUNT: *count = pr.nodeCount; break;
      case TK_TANKCOUNT: *count = pr.tankCount; break;
      case TK_LINKCOUNT: *count = pr.linkCount; break;
      case TK_PATCOUNT: *count = pr.patternCount; break;
      case TK_CURVECOUNT: *count = pr.curveCount; break;
      case TK_CONTROLCOUNT: *count = pr.controlCount; break;
      default: return TK_ERR_PARAM_CODE;
    }
    return 0;
  });
}

int TKgetoption(int code, float* value) {
  return guarded([&] {
    if (value == nullptr) return kNullArgument;
    *value = 0.0f;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    // Options are worked out in double and narrowed to float once at the end. An unknown code
    // returns before that and leaves the caller's value at 0.
    double v = 0.0;
    switch (code) {
      case TK_TRIALS: v = pr.trials; break;
      case TK_ACCURACY: v = pr.accuracy; break;
      case TK_TOLERANCE: v = pr.qualityTolerance * pr.unitFactors[QUALITY]; break;
      // The project keeps the inverse of the exponent, so a stored 2 reads 0.5. A stored 0 reads 0
      // instead of being divided by.
      case TK_EMITEXPON: v = pr.emitterExpInverse > 0.0 ? 1.0 / pr.emitterExpInverse : 0.0; break;
      case TK_DEMANDMULT: v = pr.demandMultiplier; break;
      // Translates the internal model value into the public constant, so the internal numbering
      // can change without hosts noticing.
      case QT_DEMANDMODEL: v = pr.demandModel == DEMAND_PDA ? QT_PDA : QT_DDA; break;
      case QT_MINPRESSURE: v = pr.minPressure * pr.unitFactors[PRESSURE]; break;
      case QT_REQPRESSURE: v = pr.requiredPressure * pr.unitFactors[PRESSURE]; break;
      case QT_PRESSEXPON: v = pr.pressureExponent; break;
      case QT_HEADERROR: v = pr.headErrorLimit * pr.unitFactors[HEAD]; break;
      case QT_FLOWCHANGE: v = pr.flowChangeLimit * pr.unitFactors[FLOW]; break;
      default: return TK_ERR_PARAM_CODE;
    }
    *value = static_cast<float>(v);
    return 0;
  });
}

// These are whole numbers passed on as stored, with no unit conversion.
int TKgettimeparam(int code, int* value) {
  return guarded([&] {
    if (value == nullptr) return kNullArgument;
    *value = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    switch (code) {
      case TK_DURATION: *value = pr.duration; break;
      case TK_HYDSTEP: *value = pr.hydStep; break;
      case TK_QUALSTEP: *value = pr.qualStep; break;
      case TK_PATTERNSTEP: *value = pr.patternStep; break;
      case TK_PATTERNSTART: *value = pr.patternStart; break;
      case TK_REPORTSTEP: *value = pr.reportStep; break;
      case TK_REPORTSTART: *value = pr.reportStart; break;
      case TK_RULESTEP: *value = pr.ruleStep; break;
      case TK_STATISTIC: *value = pr.statisticType; break;
      case TK_PERIODS: *value = pr.reportPeriodCount; break;
      default: return TK_ERR_PARAM_CODE;
    }
    return 0;
  });
}

int TKgetflowunits(int* code) {
  return guarded([&] {
    if (code == nullptr) return kNullArgument;
    *code = -1;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    *code = pr.flowUnits;
    return 0;
  });
}

int TKgetqualtype(int* qualityType, int* traceNode) {
  return guarded([&] {
    if (qualityType == nullptr || traceNode == nullptr) return kNullArgument;
    *traceNode = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    *qualityType = pr.qualityType;
    // The trace node is given only while the analysis is a trace; for any other type the caller
    // reads 0, even if the project still holds a node.
    if (pr.qualityType == QUAL_TRACE) *traceNode = pr.traceNode;
    return 0;
  });
}

int TKgetcontrol(int control, int* type, int* link, float* setting, int* node, float* level) {
  return guarded([&] {
    if (!type || !link || !setting || !node || !level) return kNullArgument;
    *type = 0;
    *link = 0;
    *node = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (control < 1 || control > pr.controlCount) return TK_ERR_UNDEF_CONTROL;
    const ControlRecord& c = pr.controls[control];
    *type = c.type;
    *link = c.link;
    *node = c.node;
    double s;
    // A control without a setting only opens or shuts its link, which is reported as 1 or 0 in
    // place of a setting.
    if (c.setting == kMissing) {
      s = c.status == OPEN ? 1.0 : 0.0;
    } else {
      // The link's type decides the setting's unit. A link number outside the table is treated as
      // a pipe, so the setting passes through unscaled and the table is not read out of range.
      int linkType = validLink(pr, c.link) ? static_cast<int>(pr.links[c.link].type) : PIPE;
      s = settingToUser(pr, linkType, c.setting);
    }
    double lv;
    // The node number tells what triggers the control: a storage node means a level, no node means
    // a time, a junction means a pressure. A grade of 130 at elevation 100 gives 30, then takes
    // the elevation or pressure factor. The time case must stay ahead of the last branch, which
    // would otherwise look up a node that does not exist.
    if (c.node > pr.junctionCount) {
      lv = (c.grade - pr.nodes[c.node].elevation) * pr.unitFactors[ELEVATION];
    } else if (c.node < 1) {
      lv = static_cast<double>(c.time);
    } else {
      lv = (c.grade - pr.nodes[c.node].elevation) * pr.unitFactors[PRESSURE];
    }
    *setting = static_cast<float>(s);
    *level = static_cast<float>(lv);
    return 0;
  });
}

int TKgetpatternindex(const char* id, int* index) {
  return guarded([&] {
    if (index == nullptr) return kNullArgument;
    // A null ID is treated as an empty one and goes through the normal search.
    if (id == nullptr) id = "";
    *index = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    const HostText text(pr, id);
    if (!text.ok()) return TK_ERR_UNDEF_PATTERN;  // no pattern has an ID that GBK cannot hold
    // Pattern 0, the constant pattern, is not searched.
    for (int i = 1; i <= pr.patternCount; i++) {
      // The match is exact, including upper and lower case, and the first pattern that fits is
      // taken.
      if (std::strcmp(pr.patterns[i].id, text.c_str()) == 0) {
        *index = i;
        return 0;
      }
    }
    return TK_ERR_UNDEF_PATTERN;
  });
}

// The call takes no buffer size, so the caller must bring enough room. The list functions below
// allow QT_MAXIDTEXT + 1 bytes for each ID copied this way.
int TKgetpatternid(int index, char* id) {
  return guarded([&] {
    if (id == nullptr) return kNullArgument;
    id[0] = '\0';
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validPattern(pr, index)) return TK_ERR_UNDEF_PATTERN;
    copyIdToHost(pr, pr.patterns[index].id, id);
    return 0;
  });
}

int TKgetpatternlen(int pattern, int* length) {
  return guarded([&] {
    if (length == nullptr) return kNullArgument;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validPattern(pr, pattern)) return TK_ERR_UNDEF_PATTERN;
    *length = pr.patterns[pattern].length;
    return 0;
  });
}

int TKgetpatternvalue(int pattern, int period, float* value) {
  return guarded([&] {
    if (value == nullptr) return kNullArgument;
    *value = 0.0f;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validPattern(pr, pattern)) return TK_ERR_UNDEF_PATTERN;
    const PatternRecord& p = pr.patterns[pattern];
    // Periods count from 1 and the factors from 0, so period 24 reads factors[23]. A period past
    // the pattern's length is an error; it does not wrap round to the start.
    if (period < 1 || period > p.length) return TK_ERR_PARAM_CODE;
    *value = static_cast<float>(p.factors[period - 1]);
    return 0;
  });
}

int TKgetnodeindex(const char* id, int* index) {
  return guarded([&] {
    if (index == nullptr) return kNullArgument;
    if (id == nullptr) id = "";
    *index = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    const HostText text(pr, id);
    if (text.ok()) *index = findNode(pr, text.c_str());
    // Text that cannot be converted and an ID that is not found both leave the index at 0, so one
    // test covers both.
    return *index == 0 ? TK_ERR_UNDEF_NODE : 0;
  });
}

int TKgetnodeid(int index, char* id) {
  return guarded([&] {
    if (id == nullptr) return kNullArgument;
    id[0] = '\0';
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, index)) return TK_ERR_UNDEF_NODE;
    copyIdToHost(pr, pr.nodes[index].id, id);
    return 0;
  });
}

int TKgetnodetype(int index, int* type) {
  return guarded([&] {
    if (type == nullptr) return kNullArgument;
    *type = -1;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, index)) return TK_ERR_UNDEF_NODE;
    // Storage is tested first, since the second test only separates tanks from reservoirs.
    if (!isStorage(pr, index)) *type = TK_JUNCTION;
    else *type = isTank(pr, index) ? TK_TANK : TK_RESERVOIR;
    return 0;
  });
}

int TKgetnodevalue(int index, int code, float* value) {
  return guarded([&] {
    if (value == nullptr) return kNullArgument;
    *value = 0.0f;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, index)) return TK_ERR_UNDEF_NODE;
    double v = 0.0;
    int err = nodeValue(pr, index, code, &v);
    // On an error the caller keeps the 0 stored above, because the result is copied out only after
    // success.
    if (err) return err;
    *value = static_cast<float>(v);
    return 0;
  });
}

int TKgetlinkindex(const char* id, int* index) {
  return guarded([&] {
    if (index == nullptr) return kNullArgument;
    if (id == nullptr) id = "";
    *index = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    const HostText text(pr, id);
    if (text.ok()) *index = findLink(pr, text.c_str());
    return *index == 0 ? TK_ERR_UNDEF_LINK : 0;
  });
}

int TKgetlinkid(int index, char* id) {
  return guarded([&] {
    if (id == nullptr) return kNullArgument;
    id[0] = '\0';
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, index)) return TK_ERR_UNDEF_LINK;
    copyIdToHost(pr, pr.links[index].id, id);
    return 0;
  });
}

// Hands out the internal type number unchanged, so the order of the link types is part of what
// hosts see and cannot be rearranged freely.
int TKgetlinktype(int index, int* type) {
  return guarded([&] {
    if (type == nullptr) return kNullArgument;
    *type = -1;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, index)) return TK_ERR_UNDEF_LINK;
    *type = pr.links[index].type;
    return 0;
  });
}

// Start and end come in the stored order, the same order in which linkValue subtracts heads for
// TK_HEADLOSS.
int TKgetlinknodes(int link, int* fromNode, int* toNode) {
  return guarded([&] {
    if (fromNode == nullptr || toNode == nullptr) return kNullArgument;
    *fromNode = 0;
    *toNode = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, link)) return TK_ERR_UNDEF_LINK;
    *fromNode = pr.links[link].fromNode;
    *toNode = pr.links[link].toNode;
    return 0;
  });
}

int TKgetlinkvalue(int index, int code, float* value) {
  return guarded([&] {
    if (value == nullptr) return kNullArgument;
    *value = 0.0f;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, index)) return TK_ERR_UNDEF_LINK;
    double v = 0.0;
    int err = linkValue(pr, index, code, &v);
    if (err) return err;
    *value = static_cast<float>(v);
    return 0;
  });
}

}  // extern "C"

namespace {

// Every node's (link's) ID in slots of QT_MAXIDTEXT + 1 bytes, each zero
// filled after its ID, so that a host reads the whole list as fixed-width
// texts.
template <class Elements>
void copyIdsToHost(const Project& pr, const Elements& elements, int count, char* ids) {
  // The caller's buffer must hold count * (QT_MAXIDTEXT + 1) bytes. Element 3 starts at 2 * slot,
  // because elements count from 1 and slots from 0.
  constexpr size_t slot = QT_MAXIDTEXT + 1;
  // Clearing first keeps old bytes in the host's buffer from showing up after a short ID.
  std::memset(ids, 0, slot * static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) copyIdToHost(pr, elements[i].id, ids + slot * (i - 1));
}

}  // namespace

// ---- every node's or link's value of one code, for hosts that read whole
// tables: one call instead of one per element.

extern "C" {

// Fills one float per node, node i going to values[i - 1], so the caller must provide room for
// nodeCount values. A code outside the whole range fails once, before the array is touched.
int QTgetnodevalues(int code, float* values) {
  return guarded([&] {
    if (values == nullptr) return kNullArgument;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (code < TK_ELEVATION || code > QT_DEMANDDEFICIT) return TK_ERR_PARAM_CODE;
    for (int i = 1; i <= pr.nodeCount; ++i) {
      double v = 0.0;
      // A node that nodeValue refuses gets NaN and the loop goes on, so one node without the
      // quantity does not cost the host the whole table. NaN also stays distinct from a true 0.
      values[i - 1] = nodeValue(pr, i, code, &v) == 0
                          ? static_cast<float>(v)
                          : std::numeric_limits<float>::quiet_NaN();
    }
    return 0;
  });
}

// IDs come in index order, so slot k here and values[k] from QTgetnodevalues belong to the same
// node.
int QTgetnodeids(char* ids) {
  return guarded([&] {
    if (ids == nullptr) return kNullArgument;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    copyIdsToHost(pr, pr.nodes, pr.nodeCount, ids);
    return 0;
  });
}

int QTgetlinkids(char* ids) {
  return guarded([&] {
    if (ids == nullptr) return kNullArgument;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    copyIdsToHost(pr, pr.links, pr.linkCount, ids);
    return 0;
  });
}

int QTgetlinkvalues(int code, float* values) {
  return guarded([&] {
    if (values == nullptr) return kNullArgument;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (code < TK_DIAMETER || code > TK_ENERGY) return TK_ERR_PARAM_CODE;
    for (int k = 1; k <= pr.linkCount; ++k) {
      double v = 0.0;
      // linkValue fails only for a code it does not know, whatever the link, so a table is either
      // free of these markers or made up of them entirely.
      values[k - 1] = linkValue(pr, k, code, &v) == 0 ? static_cast<float>(v)
                                                      : std::numeric_limits<float>::quiet_NaN();
    }
    return 0;
  });
}

}  // extern "C"
