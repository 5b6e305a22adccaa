// nodes_links.cpp - parsers of the sections that create the network's
// elements: junctions, reservoirs and tanks, pipes, pumps and valves.
//
// Each parser works on the current line's tokens and returns 0 or an input
// error code. Values are stored in user units; defaults and conversion come
// after reading. Counters are incremented before the ID is registered and
// stay incremented on an error, since any error fails the whole read.
#include "input/input.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "network/network.h"

namespace queltah {

namespace {

constexpr double kQuarterPi = 0.7853981635;

const char* token(const Project& pr, int i) {
  const char* t = pr.reader.tokens[i];
  return t != nullptr ? t : "";
}

// Number at the start of a text; characters after it are ignored and a text
// that does not begin with a number reads 0. Infinity, NaN and hexadecimal
// spellings read 0 too.
double leadingNumber(const char* text) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  for (const char* p = text; p < end; ++p)
    if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N' || *p == 'i' || *p == 'I') return 0.0;
  return v;
}

// The two end nodes of a link line (fields 1 and 2): 0, 203 or 222.
int linkEnds(const Project& pr, int* from, int* to) {
  *from = findNode(pr, token(pr, 1));
  *to = findNode(pr, token(pr, 2));
  if (*from == 0 || *to == 0) return TK_ERR_UNDEF_NODE;
  if (*from == *to) return TK_ERR_SAME_END_NODES;
  return 0;
}

void clearNode(NodeRecord& node, double elevation) {
  node.elevation = elevation;
  node.initQuality = 0.0;
  node.source.reset();
  node.emitterCoeff = 0.0;
  node.reportFlag = 0;
}

}  // namespace

// ------------------------------------------------------------ junctions

// ID elevation [demand [pattern]]
int parseJunctionLine(Project& pr) {
  const int n = pr.reader.tokenCount;
  // A table that is full cannot happen when both passes read the same lines;
  // the junction capacity is checked too, so that a junction can never take
  // the slot of a storage node.
  if (pr.nodeCount >= pr.maxNodes || pr.junctionCount >= pr.maxJunctions) return TK_ERR_INPUT;
  ++pr.junctionCount;
  ++pr.nodeCount;
  const int j = pr.junctionCount;
  if (!addNodeId(pr, j, token(pr, 0))) return TK_ERR_DUPLICATE_ID;
  if (n < 2) return TK_ERR_SYNTAX;

  double elevation = 0.0, demand = 0.0;
  int pattern = 0;
  if (!parseNumber(token(pr, 1), &elevation)) return TK_ERR_ILLEGAL_VALUE;
  if (n >= 3 && !parseNumber(token(pr, 2), &demand)) return TK_ERR_ILLEGAL_VALUE;
  if (n >= 4) {
    pattern = findPatternEntry(pr, token(pr, 3));
    if (pattern < 0) return TK_ERR_UNDEF_PATTERN;
  }

  clearNode(pr.nodes[j], elevation);
  if (n >= 3) {
    try {
      pr.nodes[j].demands.push_front(DemandEntry{demand, pattern});
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;  // counted as a bad line; reading goes on
    }
    pr.nodeDemand[j] = demand;
  } else {
    pr.nodeDemand[j] = kMissing;  // marks "no demand from the junction line"
  }
  return 0;
}

// ------------------------------------------------------------ storage nodes

// Reservoir: ID head [pattern]
// Tank:      ID elevation initLevel minLevel maxLevel diameter [minVolume [volumeCurve]]
int parseTankLine(Project& pr) {
  const int n = pr.reader.tokenCount;
  if (pr.tankCount >= pr.maxTanks || pr.nodeCount >= pr.maxNodes) return TK_ERR_INPUT;
  ++pr.tankCount;
  ++pr.nodeCount;
  const int i = pr.maxJunctions + pr.tankCount;  // storage nodes follow all junctions
  if (!addNodeId(pr, i, token(pr, 0))) return TK_ERR_DUPLICATE_ID;
  if (n < 2) return TK_ERR_SYNTAX;

  double elevation = 0.0;
  double initLevel = 0.0, minLevel = 0.0, maxLevel = 0.0, diameter = 0.0, minVolume = 0.0;
  int pattern = 0, curve = 0;
  if (!parseNumber(token(pr, 1), &elevation)) return TK_ERR_ILLEGAL_VALUE;
  if (n == 3) {
    pattern = findPatternEntry(pr, token(pr, 2));
    if (pattern < 0) return TK_ERR_UNDEF_PATTERN;
  } else if (n == 4 || n == 5) {
    return TK_ERR_SYNTAX;
  } else if (n >= 6) {
    if (!parseNumber(token(pr, 2), &initLevel) || !parseNumber(token(pr, 3), &minLevel) ||
        !parseNumber(token(pr, 4), &maxLevel) || !parseNumber(token(pr, 5), &diameter) || diameter < 0.0)
      return TK_ERR_ILLEGAL_VALUE;
    if (n >= 7 && !parseNumber(token(pr, 6), &minVolume)) return TK_ERR_ILLEGAL_VALUE;
    if (n == 8) {  // with more fields the volume curve is not read
      curve = findCurveEntry(pr, token(pr, 7));
      if (curve < 0) return TK_ERR_ILLEGAL_VALUE;
    }
  }

  clearNode(pr.nodes[i], elevation);
  TankRecord& tank = pr.tanks[pr.tankCount];
  const double area = diameter * diameter * kQuarterPi;
  tank.node = i;
  tank.area = diameter;  // becomes the area in unit conversion; 0 = reservoir
  tank.initHead = initLevel;
  tank.minHead = minLevel;
  tank.maxHead = maxLevel;
  tank.minVolume = area * minLevel;
  if (minVolume > 0.0) tank.minVolume = minVolume;
  tank.initVolume = (initLevel - minLevel) * area + tank.minVolume;
  tank.maxVolume = (maxLevel - minLevel) * area + tank.minVolume;
  tank.pattern = pattern;
  tank.volumeCurve = curve;
  tank.bulkCoeff = kMissing;
  tank.mixModel = MIX_MIXED;
  tank.mixZoneVolume = 1.0;  // fraction of the mixing zone
  return 0;
}

// ------------------------------------------------------------ pipes

// ID node1 node2 length diameter roughness [minorLoss] [status]
int parsePipeLine(Project& pr) {
  const int n = pr.reader.tokenCount;
  if (pr.linkCount >= pr.maxLinks) return TK_ERR_INPUT;
  ++pr.pipeCount;
  ++pr.linkCount;
  const int k = pr.linkCount;
  if (!addLinkId(pr, k, token(pr, 0))) return TK_ERR_DUPLICATE_ID;
  if (n < 6) return TK_ERR_SYNTAX;

  int from = 0, to = 0;
  if (int code = linkEnds(pr, &from, &to)) return code;
  double length = 0.0, diameter = 0.0, roughness = 0.0, minorLoss = 0.0;
  if (!parseNumber(token(pr, 3), &length) || !parseNumber(token(pr, 4), &diameter) ||
      !parseNumber(token(pr, 5), &roughness))
    return TK_ERR_ILLEGAL_VALUE;
  if (length <= 0.0 || diameter <= 0.0 || roughness <= 0.0) return TK_ERR_ILLEGAL_VALUE;

  // The keywords are tried in the order CV, CLOSED, OPEN; a check valve is
  // always initially open.
  uint8_t type = PIPE, status = OPEN;
  if (n == 7) {
    const char* f = token(pr, 6);
    if (matchKeyword(f, "CV"))
      type = CV;
    else if (matchKeyword(f, "CLOSED"))
      status = CLOSED;
    else if (matchKeyword(f, "OPEN"))
      status = OPEN;
    else if (!parseNumber(f, &minorLoss))
      return TK_ERR_ILLEGAL_VALUE;
  } else if (n == 8) {
    if (!parseNumber(token(pr, 6), &minorLoss)) return TK_ERR_ILLEGAL_VALUE;
    const char* f = token(pr, 7);
    if (matchKeyword(f, "CV"))
      type = CV;
    else if (matchKeyword(f, "CLOSED"))
      status = CLOSED;
    else if (!matchKeyword(f, "OPEN"))
      return TK_ERR_ILLEGAL_VALUE;
  }
  if (minorLoss < 0.0) return TK_ERR_ILLEGAL_VALUE;

  LinkRecord& link = pr.links[k];
  link.fromNode = from;
  link.toNode = to;
  link.length = length;
  link.diameter = diameter;
  link.roughness = roughness;
  link.minorLoss = minorLoss;
  link.bulkCoeff = kMissing;
  link.wallCoeff = kMissing;
  link.type = type;
  link.initStatus = status;
  link.reportFlag = 0;
  return 0;
}

// ------------------------------------------------------------ pumps

// ID node1 node2, then numbers (power; design head and flow; or shutoff
// head and two head-flow points) or keyword-value pairs.
int parsePumpLine(Project& pr) {
  const int n = pr.reader.tokenCount;
  if (pr.linkCount >= pr.maxLinks || pr.pumpCount >= pr.maxPumps) return TK_ERR_INPUT;
  ++pr.linkCount;
  ++pr.pumpCount;
  const int k = pr.linkCount;
  if (!addLinkId(pr, k, token(pr, 0))) return TK_ERR_DUPLICATE_ID;
  if (n < 4) return TK_ERR_SYNTAX;

  int from = 0, to = 0;
  if (int code = linkEnds(pr, &from, &to)) return code;

  LinkRecord& link = pr.links[k];
  link.fromNode = from;
  link.toNode = to;
  link.diameter = pr.pumpCount;  // a pump link holds the index of its pump record here
  link.length = 0.0;
  link.roughness = 1.0;  // relative speed
  link.minorLoss = 0.0;
  link.bulkCoeff = 0.0;
  link.wallCoeff = 0.0;
  link.type = PUMP;
  link.initStatus = OPEN;
  link.reportFlag = 0;

  PumpRecord& pump = pr.pumps[pr.pumpCount];
  pump.link = k;
  pump.curveType = NOCURVE;  // classified after reading
  pump.headCurve = pump.efficCurve = pump.speedPattern = pump.pricePattern = 0;
  pump.energyPrice = 0.0;

  double first = 0.0;
  if (parseNumber(token(pr, 3), &first)) {
    // ---- numeric form
    double local[kMaxTokens];
    double* w = pr.reader.workArray.size() >= static_cast<size_t>(kMaxTokens) ? pr.reader.workArray.data() : local;
    int m = 0;
    for (int f = 3; f < n; ++f, ++m)
      if (!parseNumber(token(pr, f), &w[m])) return TK_ERR_ILLEGAL_VALUE;
    double h0, h1, h2, q1, q2;
    if (m == 1) {
      if (w[0] <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      pump.curveType = CONST_HP;
      link.minorLoss = w[0];
      return 0;
    }
    if (m == 3 || m == 4) return TK_ERR_ILLEGAL_VALUE;
    if (m == 2) {  // one design point (head, flow)
      h0 = 1.33334 * w[0];
      h1 = w[0];
      q1 = w[1];
      h2 = 0.0;
      q2 = 2.0 * w[1];
    } else {  // shutoff head, then two (head, flow) points
      h0 = w[0];
      h1 = w[1];
      q1 = w[2];
      h2 = w[3];
      q2 = w[4];
    }
    pump.curveType = POWER_FUNC;
    if (!fitPumpCurve(pump, h0, h1, h2, q1, q2)) return TK_ERR_UNDEF_CURVE;
    return 0;
  }

  // ---- keyword-value pairs; a keyword without a value is ignored
  for (int f = 4; f < n; f += 2) {
    const char* keyword = token(pr, f - 1);
    const char* value = token(pr, f);
    if (matchKeyword(keyword, "POWE")) {
      double power = leadingNumber(value);
      if (power <= 0.0) return TK_ERR_ILLEGAL_VALUE;
      pump.curveType = CONST_HP;
      link.minorLoss = power;
    } else if (matchKeyword(keyword, "HEAD")) {
      int curve = findCurveEntry(pr, value);
      if (curve < 0) return TK_ERR_UNDEF_CURVE;
      pump.headCurve = curve;
    } else if (matchKeyword(keyword, "PATT")) {
      int pattern = findPatternEntry(pr, value);
      if (pattern < 0) return TK_ERR_UNDEF_PATTERN;
      pump.speedPattern = pattern;
    } else if (matchKeyword(keyword, "SPEE")) {
      double speed = 0.0;
      if (!parseNumber(value, &speed) || speed < 0.0) return TK_ERR_ILLEGAL_VALUE;
      link.roughness = speed;
    } else {
      return TK_ERR_SYNTAX;
    }
  }
  return 0;
}

// ------------------------------------------------------------ valves

// ID node1 node2 diameter type setting [minorLoss]
int parseValveLine(Project& pr) {
  static const char* const valveTypes[] = {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV", nullptr};
  const int n = pr.reader.tokenCount;
  if (pr.linkCount >= pr.maxLinks || pr.valveCount >= pr.maxValves) return TK_ERR_INPUT;
  ++pr.valveCount;
  ++pr.linkCount;
  const int k = pr.linkCount;
  if (!addLinkId(pr, k, token(pr, 0))) return TK_ERR_DUPLICATE_ID;
  if (n < 6) return TK_ERR_SYNTAX;

  int from = 0, to = 0;
  if (int code = linkEnds(pr, &from, &to)) return code;
  const int kind = findKeyword(token(pr, 4), valveTypes);
  if (kind < 0) return TK_ERR_SYNTAX;
  const uint8_t type = static_cast<uint8_t>(PRV + kind);

  double diameter = 0.0, setting = 0.0, minorLoss = 0.0;
  if (!parseNumber(token(pr, 3), &diameter) || diameter <= 0.0) return TK_ERR_ILLEGAL_VALUE;
  uint8_t status = ACTIVE;
  if (type == GPV) {
    int curve = findCurveEntry(pr, token(pr, 5));
    if (curve < 0) return TK_ERR_UNDEF_CURVE;
    setting = curve;  // a GPV's setting is its head-loss curve
    status = OPEN;
  } else if (!parseNumber(token(pr, 5), &setting)) {
    return TK_ERR_ILLEGAL_VALUE;
  }
  if (n >= 7 && !parseNumber(token(pr, 6), &minorLoss)) return TK_ERR_ILLEGAL_VALUE;

  if ((type == PRV || type == PSV || type == FCV) && (from > pr.junctionCount || to > pr.junctionCount))
    return TK_ERR_TANK_LINK;
  if (!checkValveConnection(pr, type, from, to)) return TK_ERR_VALVE_LINK;

  LinkRecord& link = pr.links[k];
  link.fromNode = from;
  link.toNode = to;
  link.diameter = diameter;
  link.length = 0.0;
  link.roughness = setting;
  link.minorLoss = minorLoss;
  link.bulkCoeff = 0.0;
  link.wallCoeff = 0.0;
  link.type = type;
  link.initStatus = status;
  link.reportFlag = 0;
  pr.valves[pr.valveCount] = k;
  return 0;
}

// 1 when a new valve of `type` from `from` to `to` may stand beside every
// valve read before it, 0 when it may not. A valve's end node is taken as
// its downstream node: two PRVs may not share a downstream node nor follow
// each other; two PSVs may not share an upstream node nor follow each other;
// a PSV or an FCV may not start where a PRV ends; an FCV may not end where
// a PSV starts.
int checkValveConnection(const Project& pr, int type, int from, int to) {
  const int b1 = from, b2 = to;
  for (int i = 1; i <= pr.valveCount && i < static_cast<int>(pr.valves.size()); ++i) {
    const int k = pr.valves[i];
    if (k == 0) continue;  // the valve being added
    const LinkRecord& earlier = pr.links[k];
    const int a1 = earlier.fromNode, a2 = earlier.toNode;
    bool refused = false;
    switch (earlier.type) {
      case PRV:
        if (type == PRV) refused = a2 == b2 || a2 == b1 || a1 == b2;
        if (type == PSV || type == FCV) refused = a2 == b1;
        break;
      case PSV:
        if (type == PSV) refused = a1 == b1 || a1 == b2 || a2 == b1;
        if (type == PRV || type == FCV) refused = a1 == b2;
        break;
      case FCV:
        if (type == PSV) refused = a2 == b1;
        if (type == PRV) refused = a1 == b2;
        break;
      default: break;
    }
    if (refused) return 0;
  }
  return 1;
}

}  // namespace queltah
