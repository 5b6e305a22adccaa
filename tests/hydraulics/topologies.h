// topologies.h - network topologies for the sparse-structure tests: random
// looped grids, random trees, the node/link layout of an input file, and
// loading a topology into a project.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "literal_sparse.h"
#include "network/project.h"

namespace topo {

// Puts the topology's counts and link ends into the project.
inline void load(queltah::Project& pr, const literal::Topology& t) {
  pr.nodeCount = t.nodes;
  pr.junctionCount = t.junctions;
  pr.tankCount = t.nodes - t.junctions;
  pr.linkCount = static_cast<int>(t.links.size()) - 1;
  pr.nodes.clear();
  pr.nodes.resize(t.nodes + 1);
  pr.links.assign(t.links.size(), {});
  for (int k = 1; k <= pr.linkCount; k++) {
    pr.links[k].fromNode = t.links[k].first;
    pr.links[k].toNode = t.links[k].second;
  }
}

// A rows x cols grid of junctions with some grid links missing, a few
// diagonals, parallel links in random direction and `fixedHead` reservoirs
// or tanks tied to random junctions (and one to another), and `selfLoops`
// links from a junction to itself. Junction numbers and link order are
// shuffled.
inline literal::Topology grid(int rows, int cols, unsigned seed, int fixedHead = 3,
                              int selfLoops = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int J = rows * cols;
  std::vector<int> label(J);
  for (int i = 0; i < J; i++) label[i] = i + 1;
  std::shuffle(label.begin(), label.end(), rng);
  auto at = [&](int r, int c) { return label[r * cols + c]; };

  std::vector<std::pair<int, int>> links;
  auto add = [&](int a, int b) {
    if (u(rng) < 0.5) std::swap(a, b);
    links.push_back({a, b});
    if (u(rng) < 0.03) links.push_back(u(rng) < 0.5 ? std::make_pair(a, b) : std::make_pair(b, a));
  };
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      if (c + 1 < cols && u(rng) < 0.9) add(at(r, c), at(r, c + 1));
      if (r + 1 < rows && u(rng) < 0.9) add(at(r, c), at(r + 1, c));
      if (r + 1 < rows && c + 1 < cols && u(rng) < 0.05) add(at(r, c), at(r + 1, c + 1));
    }
  }
  std::uniform_int_distribution<int> anyJunction(1, J);
  for (int f = 1; f <= fixedHead; f++) {
    for (int t = 0; t < 3; t++) add(J + f, anyJunction(rng));
  }
  if (fixedHead >= 2) add(J + 1, J + 2);
  for (int n = 0; n < selfLoops; n++) {
    const int j = anyJunction(rng);
    links.push_back({j, j});
  }
  std::shuffle(links.begin(), links.end(), rng);

  literal::Topology t;
  t.junctions = J;
  t.nodes = J + fixedHead;
  t.links.push_back({0, 0});
  t.links.insert(t.links.end(), links.begin(), links.end());
  return t;
}

// A random tree over the junctions with one reservoir at a random junction.
inline literal::Topology tree(int junctions, unsigned seed) {
  std::mt19937 rng(seed);
  literal::Topology t;
  t.junctions = junctions;
  t.nodes = junctions + 1;
  t.links.push_back({0, 0});
  for (int n = 2; n <= junctions; n++) {
    std::uniform_int_distribution<int> parent(1, n - 1);
    t.links.push_back({parent(rng), n});
  }
  std::uniform_int_distribution<int> anyJunction(1, junctions);
  t.links.push_back({junctions + 1, anyJunction(rng)});
  std::shuffle(t.links.begin() + 1, t.links.end(), rng);
  return t;
}

// The node and link layout of an input file: junctions first, then
// reservoirs and tanks as they stand, links in file order. Returns false if
// a link names an unknown node.
inline bool fromInputFile(const std::string& path, literal::Topology* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::string> junctions, storage;
  std::vector<std::pair<std::string, std::string>> linkEnds;
  std::string line, section;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first[0] == '[') {
      section.clear();
      for (char c : first.substr(0, 5)) section += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      continue;
    }
    if (section == "[JUNC") {
      junctions.push_back(first);
    } else if (section == "[RESE" || section == "[TANK") {
      storage.push_back(first);
    } else if (section == "[PIPE" || section == "[PUMP" || section == "[VALV") {
      std::string a, b;
      if (words >> a >> b) linkEnds.push_back({a, b});
    }
  }
  std::map<std::string, int> index;
  for (const auto& id : junctions) index.emplace(id, static_cast<int>(index.size()) + 1);
  for (const auto& id : storage) index.emplace(id, static_cast<int>(index.size()) + 1);
  literal::Topology t;
  t.junctions = static_cast<int>(junctions.size());
  t.nodes = static_cast<int>(index.size());
  t.links.push_back({0, 0});
  for (const auto& [a, b] : linkEnds) {
    auto ia = index.find(a), ib = index.find(b);
    if (ia == index.end() || ib == index.end()) return false;
    t.links.push_back({ia->second, ib->second});
  }
  *out = t;
  return true;
}

}  // namespace topo
