// snapshot.h - a network as the query functions see it, for comparing a
// project with the one its saved input file reopens to.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fuzzing {

// Nodes and links are keyed by ID: the writer lists reservoirs before tanks
// and pipes before pumps and valves, so storage nodes and links an input
// file interleaves are numbered otherwise after a save.
struct Snapshot {
  std::vector<int> counts;                              // counts, times, codes
  std::vector<std::string> texts;                       // IDs named by patterns and controls
  std::map<std::string, std::vector<double>> nodes, links;  // type and input values
  std::map<std::string, std::string> linkEnds;          // IDs of each link's end nodes
  std::vector<double> values;                           // patterns, controls, options
};

// The open project through TKget calls.
Snapshot takeSnapshot();
// Empty when the two agree: counts and IDs exactly, values within the
// precision the input writer keeps; else what differs first.
std::string compareSnapshots(const Snapshot& before, const Snapshot& after);

}  // namespace fuzzing
