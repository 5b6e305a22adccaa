// tables.cpp - allocation and release of the network tables, the rule table
// included.
//
// The tables are allocated once per open at the capacities counted by the
// first input pass, zero-filled, and used 1-based. They never grow while the
// project is open (the pattern table excepted, see the toolkit), so the ID
// indexes may keep pointers into the id fields of the node and link records.
#include "network/network.h"

#include <exception>


namespace queltah {

namespace {

template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

}  // namespace

// Empties every table, result array, engine array, parse list and index, so
// that a failed open can always be cleaned up by freeNetworkData.
void resetNetworkPointers(Project& pr) {
  freeNetworkData(pr);
  freeParseList(pr.patternParseList);
  freeParseList(pr.curveParseList);
  pr.hyd = HydraulicEngine{};
  pr.reader = ReaderState{};
  pr.ruleClause = AfterPriority;
  pr.edit = EditState{};
  pr.nodeCount = pr.junctionCount = pr.tankCount = 0;
  pr.linkCount = pr.pipeCount = pr.pumpCount = pr.valveCount = 0;
  pr.controlCount = pr.ruleCount = pr.patternCount = pr.curveCount = 0;
  pr.reportPeriodCount = 0;
}

int allocNetworkData(Project& pr) {
  try {
    // ---- ID indexes
    if (!idIndexCreate(pr.nodeIndex) || !idIndexCreate(pr.linkIndex)) return TK_ERR_MEMORY;

    // ---- nodes and their results
    const size_t nodes = static_cast<size_t>(pr.maxNodes) + 1;
    pr.nodes.resize(nodes);
    pr.nodeDemand.assign(nodes, 0.0);
    pr.nodeQuality.assign(nodes, 0.0);
    pr.nodeHead.assign(nodes, 0.0);

    // ---- links and their results
    const size_t links = static_cast<size_t>(pr.maxLinks) + 1;
    pr.links.resize(links);
    pr.linkFlow.assign(links, 0.0);
    pr.linkSetting.assign(links, 0.0);
    pr.linkStatus.assign(links, 0);

    // ---- storage nodes, pumps, valves, controls, patterns, curves
    pr.tanks.resize(static_cast<size_t>(pr.maxTanks) + 1);
    pr.pumps.resize(static_cast<size_t>(pr.maxPumps) + 1);
    pr.valves.assign(static_cast<size_t>(pr.maxValves) + 1, 0);
    pr.controls.resize(static_cast<size_t>(pr.maxControls) + 1);
    pr.patterns.resize(static_cast<size_t>(pr.maxPatterns) + 1);
    pr.curves.resize(static_cast<size_t>(pr.maxCurves) + 1);
  } catch (const std::exception&) {  // no memory, or a size beyond reach
    return TK_ERR_MEMORY;
  }
  // Value-initialised records already hold the empty state: patterns of
  // length 0 without factors, curves of type -1 without points, nodes with
  // an empty demand list.
  return allocRules(pr);
}

void freeNetworkData(Project& pr) {
  release(pr.nodeDemand);
  release(pr.demandDeficit);
  release(pr.nodeHead);
  release(pr.nodeQuality);
  release(pr.linkFlow);
  release(pr.linkSetting);
  release(pr.linkStatus);
  release(pr.nodes);  // with their demand lists and sources
  release(pr.links);
  release(pr.tanks);
  release(pr.pumps);
  release(pr.valves);
  release(pr.controls);
  release(pr.patterns);  // with their factors
  release(pr.curves);    // with their points
  freeRules(pr);
  // The index entries point into the node and link records just released;
  // nothing looks them up between the two steps.
  idIndexFree(pr.nodeIndex);
  idIndexFree(pr.linkIndex);
}

void freeParseList(ParseList& head) { ParseList().swap(head); }

// The rule table, of the size the first pass counted.
int allocRules(Project& pr) {
  try {
    pr.rules.assign(static_cast<size_t>(pr.maxRules) + 1, RuleRecord{});
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

void freeRules(Project& pr) {
  std::vector<RuleRecord>().swap(pr.rules);
}

}  // namespace queltah
