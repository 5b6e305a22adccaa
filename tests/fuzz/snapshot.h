// snapshot.h - a network as the query functions see it, for comparing a
// project with the one its saved input file reopens to.
#pragma once

#include <string>
#include <vector>

namespace fuzzing {

struct Snapshot {
  std::vector<int> counts;
  std::vector<std::string> ids;  // nodes, links, patterns in order
  std::vector<double> values;    // every readable value, in a fixed order
};

// The open project through TKget calls.
Snapshot takeSnapshot();
// Empty when the two agree: counts and IDs exactly, values within the
// precision the input writer keeps; else what differs first.
std::string compareSnapshots(const Snapshot& before, const Snapshot& after);

}  // namespace fuzzing
