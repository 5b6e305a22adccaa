// edit.cpp - editing the network from the host: adding, deleting and
// renaming nodes and links.
//
// A new element gets what an input line with its required fields only
// would give it after reading, in internal units. Junctions come before
// reservoirs and tanks in the node table, so a new junction takes the slot
// after the last junction and every storage node moves up by one; other
// elements are appended. A deletion closes the gap. Every reference to a
// moved element (link ends, storage records, pumps, valves, controls,
// rules, the trace node) is renumbered with it, and the ID indexes follow.
//
// Edits change the table sizes, so none is allowed while a solver is
// open; hydraulics and results saved before an edit no longer describe
// the network and are dropped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "input/input.h"
#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

constexpr double kPerDay = 1.1574074074074073e-5;  // 1/86400: per day -> per second
constexpr double kQuarterPi = 0.7853981635;

// Sizes of a new element's required values, in the user's units.
constexpr double kNewPipeLength = 1000.0;
constexpr double kNewDiameterUS = 12.0;   // in
constexpr double kNewDiameterSI = 300.0;  // mm
constexpr double kNewTankDiameter = 1.0;  // ft or m
constexpr double kNewPumpPower = 1.0;     // hp or kW

double newRoughness(const Project& pr) {
  switch (pr.headlossFormula) {
    case DW: return 0.5;  // millifeet or mm
    case CM: return 0.011;
    default: return 100.0;
  }
}

// Grows a table by one entry at `at`; true when the table moved in memory.
template <class T>
bool insertAt(std::vector<T>& table, size_t at, T value) {
  const T* before = table.data();
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
  return table.data() != before;
}

// Keeps entries 0 .. count of a table in their order, dropping entry i
// when newIndex[i] is 0 (entry 0 is always kept).
template <class T>
void compact(std::vector<T>& table, const std::vector<int>& newIndex, int count) {
  int to = 1;
  for (int i = 1; i <= count; ++i) {
    if (newIndex[i] == 0) continue;
    if (to != i) table[to] = std::move(table[i]);
    ++to;
  }
  table.resize(static_cast<size_t>(to));
}

void rebuildNodeIndex(Project& pr) {
  idIndexCreate(pr.nodeIndex);
  for (int i = 1; i <= pr.nodeCount; ++i) idIndexInsert(pr.nodeIndex, pr.nodes[i].id, i);
}

void rebuildLinkIndex(Project& pr) {
  idIndexCreate(pr.linkIndex);
  for (int k = 1; k <= pr.linkCount; ++k) idIndexInsert(pr.linkIndex, pr.links[k].id, k);
}

// The tables hold exactly their counts: the capacities follow them.
void syncCapacities(Project& pr) {
  pr.maxNodes = pr.nodeCount;
  pr.maxJunctions = pr.junctionCount;
  pr.maxTanks = pr.tankCount;
  pr.maxLinks = pr.linkCount;
  pr.maxPipes = pr.pipeCount;
  pr.maxPumps = pr.pumpCount;
  pr.maxValves = pr.valveCount;
  pr.maxControls = pr.controlCount;
  pr.maxRules = pr.ruleCount;
  pr.maxCurves = pr.curveCount;
}

// Cuts every table to its count + 1 entries, as the editing code expects
// (after reading they may be larger by unused entries).
void trimTables(Project& pr) {
  auto trim = [](auto& table, int count) {
    if (table.size() > static_cast<size_t>(count) + 1) table.resize(static_cast<size_t>(count) + 1);
  };
  trim(pr.nodes, pr.nodeCount);
  trim(pr.nodeDemand, pr.nodeCount);
  trim(pr.nodeHead, pr.nodeCount);
  trim(pr.nodeQuality, pr.nodeCount);
  trim(pr.links, pr.linkCount);
  trim(pr.linkFlow, pr.linkCount);
  trim(pr.linkSetting, pr.linkCount);
  trim(pr.linkStatus, pr.linkCount);
  trim(pr.tanks, pr.tankCount);
  trim(pr.pumps, pr.pumpCount);
  trim(pr.valves, pr.valveCount);
  trim(pr.controls, pr.controlCount);
  trim(pr.rules, pr.ruleCount);
}

// Saved hydraulics and results describe the network before the edit, and
// the input file's map sections name elements that moved or went.
void networkChanged(Project& pr) {
  pr.coordinatesEdited = 1;
  pr.hydraulicsSaved = 0;
  pr.resultsSaved = 0;
  if (pr.hydFileMode == HYD_USE) {
    // The host's file no longer matches: let it go, never delete it.
    if (pr.hydFile != nullptr) std::fclose(pr.hydFile);
    pr.hydFile = nullptr;
    pr.hydFileMode = HYD_SCRATCH;
    pr.hydFileName[0] = '\0';
  }
  syncCapacities(pr);
}

// ---------------------------------------------------------------- references

// Renumbers every reference to a node through newIndex (old -> new; the
// deleted node's entry is never used: its links and controls are gone).
void renumberNodes(Project& pr, const std::vector<int>& newIndex) {
  for (int k = 1; k <= pr.linkCount; ++k) {
    LinkRecord& link = pr.links[k];
    link.fromNode = newIndex[link.fromNode];
    link.toNode = newIndex[link.toNode];
  }
  for (int t = 1; t <= pr.tankCount; ++t) pr.tanks[t].node = newIndex[pr.tanks[t].node];
  for (int c = 1; c <= pr.controlCount; ++c)
    if (pr.controls[c].node > 0) pr.controls[c].node = newIndex[pr.controls[c].node];
  for (int r = 1; r <= pr.ruleCount; ++r)
    for (PremiseRecord& p : pr.rules[r].premises)
      if (p.object == R_NODE) p.index = newIndex[p.index];
  if (pr.traceNode > 0) pr.traceNode = newIndex[pr.traceNode];
}

void renumberLinks(Project& pr, const std::vector<int>& newIndex) {
  for (int c = 1; c <= pr.controlCount; ++c)
    if (pr.controls[c].link > 0) pr.controls[c].link = newIndex[pr.controls[c].link];
  for (int r = 1; r <= pr.ruleCount; ++r) {
    RuleRecord& rule = pr.rules[r];
    for (PremiseRecord& p : rule.premises)
      if (p.object == R_LINK) p.index = newIndex[p.index];
    for (ActionRecord& a : rule.thenActions) a.link = newIndex[a.link];
    for (ActionRecord& a : rule.elseActions) a.link = newIndex[a.link];
  }
  for (int p = 1; p <= pr.pumpCount; ++p) pr.pumps[p].link = newIndex[pr.pumps[p].link];
  for (int v = 1; v <= pr.valveCount; ++v) pr.valves[v] = newIndex[pr.valves[v]];
}

bool ruleNamesLink(const RuleRecord& rule, const std::vector<char>& links) {
  for (const PremiseRecord& p : rule.premises)
    if (p.object == R_LINK && links[p.index]) return true;
  for (const ActionRecord& a : rule.thenActions)
    if (links[a.link]) return true;
  for (const ActionRecord& a : rule.elseActions)
    if (links[a.link]) return true;
  return false;
}

bool ruleNamesNode(const RuleRecord& rule, int node) {
  for (const PremiseRecord& p : rule.premises)
    if (p.object == R_NODE && p.index == node) return true;
  return false;
}

// Drops the marked controls and rules; later ones move down.
void deleteControlsAndRules(Project& pr, const std::vector<char>& controls, const std::vector<char>& rules) {
  std::vector<int> keep(static_cast<size_t>(pr.controlCount) + 1, 0);
  int kept = 0;
  for (int c = 1; c <= pr.controlCount; ++c) keep[c] = controls[c] ? 0 : ++kept;
  compact(pr.controls, keep, pr.controlCount);
  pr.controlCount = kept;

  std::vector<int> keepRule(static_cast<size_t>(pr.ruleCount) + 1, 0);
  kept = 0;
  for (int r = 1; r <= pr.ruleCount; ++r) keepRule[r] = rules[r] ? 0 : ++kept;
  if (kept != pr.ruleCount) pr.edit.rulesEdited = true;
  compact(pr.rules, keepRule, pr.ruleCount);
  pr.ruleCount = kept;
}

// Checks or, in cascade mode, deletes the controls and rules that name the
// given links or node (0: none): 0, 404 or 405.
int clearReferences(Project& pr, const std::vector<char>& links, int node, int mode) {
  std::vector<char> controls(static_cast<size_t>(pr.controlCount) + 1, 0);
  std::vector<char> rules(static_cast<size_t>(pr.ruleCount) + 1, 0);
  bool anyControl = false, anyRule = false;
  for (int c = 1; c <= pr.controlCount; ++c) {
    const ControlRecord& control = pr.controls[c];
    if (control.link == 0) continue;  // disabled: it names nothing
    if (links[control.link] || (node > 0 && control.node == node)) controls[c] = 1, anyControl = true;
  }
  for (int r = 1; r <= pr.ruleCount; ++r)
    if (ruleNamesLink(pr.rules[r], links) || (node > 0 && ruleNamesNode(pr.rules[r], node)))
      rules[r] = 1, anyRule = true;
  if (mode == QT_DELETE_REFUSE) {
    if (anyControl) return QT_ERR_INCONTROL;
    if (anyRule) return QT_ERR_INRULE;
    return 0;
  }
  if (anyControl || anyRule) deleteControlsAndRules(pr, controls, rules);
  return 0;
}

// Deletes the marked links; later links move down.
void deleteLinks(Project& pr, const std::vector<char>& marked) {
  std::vector<int> newIndex(static_cast<size_t>(pr.linkCount) + 1, 0);
  int kept = 0;
  std::vector<int> keepPump(static_cast<size_t>(pr.pumpCount) + 1, 0);
  std::vector<int> keepValve(static_cast<size_t>(pr.valveCount) + 1, 0);
  int pumps = 0, valves = 0, pipes = 0;
  for (int k = 1; k <= pr.linkCount; ++k) newIndex[k] = marked[k] ? 0 : ++kept;
  for (int p = 1; p <= pr.pumpCount; ++p) keepPump[p] = marked[pr.pumps[p].link] ? 0 : ++pumps;
  for (int v = 1; v <= pr.valveCount; ++v) keepValve[v] = marked[pr.valves[v]] ? 0 : ++valves;
  for (int k = 1; k <= pr.linkCount; ++k)
    if (!marked[k] && pr.links[k].type <= PIPE) ++pipes;

  // Pumps keep their record number in the link's diameter field.
  for (int p = 1; p <= pr.pumpCount; ++p)
    if (keepPump[p] != 0) pr.links[pr.pumps[p].link].diameter = keepPump[p];
  compact(pr.pumps, keepPump, pr.pumpCount);
  compact(pr.valves, keepValve, pr.valveCount);
  pr.pumpCount = pumps;
  pr.valveCount = valves;
  pr.pipeCount = pipes;

  renumberLinks(pr, newIndex);
  compact(pr.links, newIndex, pr.linkCount);
  compact(pr.linkFlow, newIndex, pr.linkCount);
  compact(pr.linkSetting, newIndex, pr.linkCount);
  compact(pr.linkStatus, newIndex, pr.linkCount);
  pr.linkCount = kept;
  rebuildLinkIndex(pr);
  pr.edit.storageLinksKnown = false;
}

void rememberStorageLinks(Project& pr) {
  if (pr.edit.storageLinksKnown) return;
  pr.edit.storageLinks.clear();
  for (int k = 1; k <= pr.linkCount; ++k)
    if (isStorage(pr, pr.links[k].fromNode) || isStorage(pr, pr.links[k].toNode)) pr.edit.storageLinks.push_back(k);
  pr.edit.storageLinksKnown = true;
}

// ---------------------------------------------------------------- nodes

int addNode(Project& pr, const char* id, int type, int* index) {
  if (type < TK_JUNCTION || type > TK_TANK) return TK_ERR_PARAM_CODE;
  if (!writableId(id) || std::strlen(id) > static_cast<size_t>(kMaxIdLength)) return TK_ERR_FORMAT;
  if (findNode(pr, id) != 0) return TK_ERR_DUPLICATE_ID;
  trimTables(pr);

  NodeRecord node;
  copyCut(node.id, sizeof node.id, id);
  const bool junction = type == TK_JUNCTION;
  const int at = junction ? pr.junctionCount + 1 : pr.nodeCount + 1;
  if (junction) {
    // The demand a line "ID 0 0" gives: one category of 0 on the default
    // pattern, so that the base demand can be set.
    node.demands.push_front(DemandEntry{0.0, pr.defaultPattern});
    rememberStorageLinks(pr);
    // The storage nodes' keys are taken out while they still name their
    // records; they go back in at their new places below.
    for (int i = at; i <= pr.nodeCount; ++i) idIndexErase(pr.nodeIndex, pr.nodes[i].id);
  }

  const size_t slot = static_cast<size_t>(at);
  bool moved = insertAt(pr.nodes, slot, std::move(node));
  insertAt(pr.nodeDemand, slot, 0.0);
  insertAt(pr.nodeHead, slot, 0.0);
  insertAt(pr.nodeQuality, slot, 0.0);
  pr.nodeCount += 1;

  if (junction) {
    pr.junctionCount += 1;
    for (int k : pr.edit.storageLinks) {
      LinkRecord& link = pr.links[k];
      if (link.fromNode >= at) link.fromNode += 1;
      if (link.toNode >= at) link.toNode += 1;
    }
    for (int t = 1; t <= pr.tankCount; ++t) pr.tanks[t].node += 1;
    for (int c = 1; c <= pr.controlCount; ++c)
      if (pr.controls[c].node >= at) pr.controls[c].node += 1;
    for (int r = 1; r <= pr.ruleCount; ++r)
      for (PremiseRecord& p : pr.rules[r].premises)
        if (p.object == R_NODE && p.index >= at) p.index += 1;
    if (pr.traceNode >= at) pr.traceNode += 1;
  } else {
    TankRecord tank;
    tank.node = at;
    tank.bulkCoeff = pr.globalBulkCoeff;
    if (type == TK_TANK) {
      const double d = kNewTankDiameter / pr.unitFactors[ELEVATION];
      tank.area = d * d * kQuarterPi;
    }
    pr.tanks.push_back(tank);
    pr.tankCount += 1;
  }

  if (moved) {
    rebuildNodeIndex(pr);
  } else {
    for (int i = at; i <= pr.nodeCount; ++i) idIndexInsert(pr.nodeIndex, pr.nodes[i].id, i);
  }
  networkChanged(pr);
  *index = at;
  return 0;
}

int deleteNode(Project& pr, int i, int mode) {
  if (i < 1 || i > pr.nodeCount) return TK_ERR_UNDEF_NODE;
  if (mode != QT_DELETE_REFUSE && mode != QT_DELETE_CASCADE) return TK_ERR_PARAM_CODE;
  if (pr.qualityType == QUAL_TRACE && pr.traceNode == i) return QT_ERR_TRACENODE;
  // A network keeps at least one junction and one reservoir or tank.
  if (i <= pr.junctionCount && pr.junctionCount == 1) return TK_ERR_TOO_FEW_NODES;
  if (i > pr.junctionCount && pr.tankCount == 1) return TK_ERR_NO_TANKS;
  trimTables(pr);

  std::vector<char> links(static_cast<size_t>(pr.linkCount) + 1, 0);
  bool anyLink = false;
  for (int k = 1; k <= pr.linkCount; ++k)
    if (pr.links[k].fromNode == i || pr.links[k].toNode == i) links[k] = 1, anyLink = true;
  const int code = clearReferences(pr, links, i, mode);
  if (code != 0) return code;
  if (anyLink) deleteLinks(pr, links);

  std::vector<int> newIndex(static_cast<size_t>(pr.nodeCount) + 1, 0);
  for (int n = 1; n <= pr.nodeCount; ++n) newIndex[n] = n < i ? n : (n == i ? 0 : n - 1);
  if (i > pr.junctionCount) {
    const size_t t = static_cast<size_t>(i - pr.junctionCount);
    pr.tanks.erase(pr.tanks.begin() + static_cast<std::ptrdiff_t>(t));
    pr.tankCount -= 1;
  } else {
    pr.junctionCount -= 1;
  }
  renumberNodes(pr, newIndex);
  compact(pr.nodes, newIndex, pr.nodeCount);
  compact(pr.nodeDemand, newIndex, pr.nodeCount);
  compact(pr.nodeHead, newIndex, pr.nodeCount);
  compact(pr.nodeQuality, newIndex, pr.nodeCount);
  pr.nodeCount -= 1;
  rebuildNodeIndex(pr);
  pr.edit.storageLinksKnown = false;
  pr.edit.rulesEdited = true;
  networkChanged(pr);
  return 0;
}

// Renames entry i of a node or link table (count entries) indexed by
// `index`: 0, 250 or 215; the element's own ID again changes nothing.
template <class Record>
int renameElement(Project& pr, std::vector<Record>& table, IdIndex& index, int i, const char* id) {
  if (!writableId(id) || std::strlen(id) > static_cast<size_t>(kMaxIdLength)) return TK_ERR_FORMAT;
  const int other = idIndexFind(index, id);
  if (other == i) return 0;
  if (other != 0) return TK_ERR_DUPLICATE_ID;
  Record& record = table[i];
  idIndexErase(index, record.id);
  copyCut(record.id, sizeof record.id, id);
  idIndexInsert(index, record.id, i);
  // Saved rules and map sections name elements by ID.
  pr.edit.rulesEdited = true;
  pr.coordinatesEdited = 1;
  return 0;
}

int setNodeId(Project& pr, int i, const char* id) {
  if (i < 1 || i > pr.nodeCount) return TK_ERR_UNDEF_NODE;
  const int code = renameElement(pr, pr.nodes, pr.nodeIndex, i, id);
  // A trace analysis names its node in the chemical's units.
  if (code == 0 && pr.qualityType == QUAL_TRACE && pr.traceNode == i)
    copyCut(pr.chemUnits, sizeof pr.chemUnits, pr.nodes[i].id);
  return code;
}

// ---------------------------------------------------------------- links

int addLink(Project& pr, const char* id, int type, const char* fromId, const char* toId, int* index) {
  if (type < TK_CVPIPE || type > TK_GPV) return TK_ERR_PARAM_CODE;
  if (!writableId(id) || std::strlen(id) > static_cast<size_t>(kMaxIdLength)) return TK_ERR_FORMAT;
  if (findLink(pr, id) != 0) return TK_ERR_DUPLICATE_ID;
  const int from = findNode(pr, fromId);
  const int to = findNode(pr, toId);
  if (from == 0 || to == 0) return TK_ERR_UNDEF_NODE;
  if (from == to) return TK_ERR_SAME_END_NODES;
  const bool valve = type >= TK_PRV;
  if ((type == PRV || type == PSV || type == FCV) && (isStorage(pr, from) || isStorage(pr, to))) return TK_ERR_TANK_LINK;
  if (valve && !checkValveConnection(pr, type, from, to)) return TK_ERR_VALVE_LINK;
  if (type == GPV && pr.curveCount < 1) return TK_ERR_UNDEF_CURVE;
  trimTables(pr);

  const auto& f = pr.unitFactors;
  const double newDiameter = pr.unitSystem == SI ? kNewDiameterSI : kNewDiameterUS;
  LinkRecord link;
  copyCut(link.id, sizeof link.id, id);
  link.fromNode = from;
  link.toNode = to;
  link.type = static_cast<uint8_t>(type);
  link.initStatus = OPEN;
  if (type <= PIPE) {
    link.length = kNewPipeLength / f[LENGTH];
    link.diameter = newDiameter / f[DIAMETER];
    link.roughness = newRoughness(pr);
    link.bulkCoeff = pr.globalBulkCoeff;
    // The global coefficients are held per second already.
    link.wallCoeff = pr.roughnessCorrelation == 0.0 ? pr.globalWallCoeff
                                                    : defaultWallCoeff(pr, link.roughness, newDiameter) * kPerDay;
    if (pr.headlossFormula == DW) link.roughness /= (f[ELEVATION] * 1000.0);
  } else if (type == PUMP) {
    link.diameter = pr.pumpCount + 1;  // the pump's record number
    link.roughness = 1.0;              // relative speed
    link.minorLoss = kNewPumpPower;    // a constant-power pump's power, as given
  } else {
    link.diameter = newDiameter / f[DIAMETER];
    link.roughness = type == GPV ? 1.0 : 0.0;  // a GPV's curve; the others' setting
    link.initStatus = type == GPV ? OPEN : ACTIVE;
  }

  const int k = pr.linkCount + 1;
  const bool moved = insertAt(pr.links, static_cast<size_t>(k), link);
  insertAt(pr.linkFlow, static_cast<size_t>(k), 0.0);
  insertAt(pr.linkSetting, static_cast<size_t>(k), 0.0);
  insertAt(pr.linkStatus, static_cast<size_t>(k), uint8_t{0});
  pr.linkCount = k;
  if (type <= PIPE) {
    pr.pipeCount += 1;
  } else if (type == PUMP) {
    PumpRecord pump;
    pump.link = k;
    pump.curveType = CONST_HP;
    setupPumpCurve(pr, pump);
    convertPumpCurve(pr, pump);
    pr.pumps.push_back(pump);
    pr.pumpCount += 1;
  } else {
    pr.valves.push_back(k);
    pr.valveCount += 1;
  }
  computeResistance(pr, k);
  if (pr.edit.storageLinksKnown && (isStorage(pr, from) || isStorage(pr, to))) pr.edit.storageLinks.push_back(k);
  if (moved)
    rebuildLinkIndex(pr);
  else
    idIndexInsert(pr.linkIndex, pr.links[k].id, k);
  networkChanged(pr);
  *index = k;
  return 0;
}

int deleteLink(Project& pr, int k, int mode) {
  if (k < 1 || k > pr.linkCount) return TK_ERR_UNDEF_LINK;
  if (mode != QT_DELETE_REFUSE && mode != QT_DELETE_CASCADE) return TK_ERR_PARAM_CODE;
  trimTables(pr);
  std::vector<char> links(static_cast<size_t>(pr.linkCount) + 1, 0);
  links[k] = 1;
  const int code = clearReferences(pr, links, 0, mode);
  if (code != 0) return code;
  deleteLinks(pr, links);
  pr.edit.rulesEdited = true;
  networkChanged(pr);
  return 0;
}

int setLinkId(Project& pr, int k, const char* id) {
  if (k < 1 || k > pr.linkCount) return TK_ERR_UNDEF_LINK;
  return renameElement(pr, pr.links, pr.linkIndex, k, id);
}

}  // namespace

int editGate(const Project& pr) {
  if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
  if (pr.hydraulicsOpen || pr.qualityOpen) return TK_ERR_SOLVER_ACTIVE;
  return 0;
}

}  // namespace queltah

using namespace queltah;

extern "C" {

int QTaddnode(const char* id, int type, int* index) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    if (index == nullptr) return kNullArgument;
    const HostText text(pr, id ? id : "");
    if (!text.ok()) return TK_ERR_FORMAT;  // an ID the input file could not hold
    return addNode(pr, text.c_str(), type, index);
  });
}

int QTaddlink(const char* id, int type, const char* fromNode, const char* toNode, int* index) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    if (index == nullptr) return kNullArgument;
    const HostText text(pr, id ? id : ""), from(pr, fromNode ? fromNode : ""), to(pr, toNode ? toNode : "");
    if (!text.ok()) return TK_ERR_FORMAT;
    // An end node that GBK cannot name is no node of the network.
    if (!from.ok() || !to.ok()) return TK_ERR_UNDEF_NODE;
    return addLink(pr, text.c_str(), type, from.c_str(), to.c_str(), index);
  });
}

int QTdeletenode(int index, int mode) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return deleteNode(pr, index, mode);
  });
}

int QTdeletelink(int index, int mode) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return deleteLink(pr, index, mode);
  });
}

int QTsetnodeid(int index, const char* id) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    const HostText text(pr, id ? id : "");
    if (!text.ok()) return TK_ERR_FORMAT;
    return setNodeId(pr, index, text.c_str());
  });
}

int QTsetlinkid(int index, const char* id) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    const HostText text(pr, id ? id : "");
    if (!text.ok()) return TK_ERR_FORMAT;
    return setLinkId(pr, index, text.c_str());
  });
}

}  // extern "C"
