// mini_project.h - a small project built in memory, for routines that need
// only the tables and result arrays, not an input file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "network/project.h"

namespace minitest {

// Junctions J1.., then storage nodes S1.. (tanks unless made reservoirs),
// links L1.. (pipes unless changed). Every table is sized and 1-based.
inline std::unique_ptr<queltah::Project> makeProject(int junctions, int storage, int links) {
  using namespace queltah;
  auto pr = std::make_unique<Project>();
  pr->junctionCount = junctions;
  pr->tankCount = storage;
  pr->nodeCount = junctions + storage;
  pr->linkCount = links;
  pr->pipeCount = links;
  int n = pr->nodeCount + 1;
  pr->nodes.resize(n);
  pr->nodeDemand.assign(n, 0.0);
  pr->nodeHead.assign(n, 0.0);
  pr->nodeQuality.assign(n, 0.0);
  pr->links.resize(links + 1);
  pr->linkFlow.assign(links + 1, 0.0);
  pr->linkSetting.assign(links + 1, 0.0);
  pr->linkStatus.assign(links + 1, OPEN);
  pr->tanks.resize(storage + 1);
  pr->pumps.resize(1);
  pr->valves.resize(1);
  pr->controls.resize(1);
  pr->patterns.resize(1);
  pr->curves.resize(1);
  for (int i = 1; i <= junctions; ++i) std::snprintf(pr->nodes[i].id, kIdSize, "J%d", i);
  for (int t = 1; t <= storage; ++t) {
    int i = junctions + t;
    std::snprintf(pr->nodes[i].id, kIdSize, "S%d", t);
    pr->tanks[t].node = i;
    pr->tanks[t].area = 100.0;
  }
  for (int k = 1; k <= links; ++k) {
    std::snprintf(pr->links[k].id, kIdSize, "L%d", k);
    pr->links[k].type = PIPE;
    pr->links[k].diameter = 1.0;
  }
  pr->unitFactors.fill(1.0);
  pr->hyd.oldStatus.assign(links + storage + 1, 0);
  return pr;
}

// Makes link k a pump with its own pump record.
inline void makePump(queltah::Project& pr, int k) {
  pr.links[k].type = queltah::PUMP;
  pr.pumps.emplace_back();
  pr.pumpCount = static_cast<int>(pr.pumps.size()) - 1;
  pr.pumps.back().link = k;
  pr.links[k].diameter = pr.pumpCount;
  --pr.pipeCount;
}

// Makes link k a valve of the given type.
inline void makeValve(queltah::Project& pr, int k, uint8_t type) {
  pr.links[k].type = type;
  pr.valves.push_back(k);
  pr.valveCount = static_cast<int>(pr.valves.size()) - 1;
  --pr.pipeCount;
}

}  // namespace minitest
