// bench_networks.h - generated networks shared by the benchmarks: written
// into the build folder on first use in each run of a benchmark program, so
// that a changed generator never leaves a stale file behind.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "queltah.h"
#include "tools/netgen.h"

namespace bench {

inline std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/" + name; }

inline const char* layoutName(netgen::Layout layout) { return layout == netgen::Layout::Grid ? "grid" : "real"; }

// The network of `junctions` junctions (seed 1) in a layout; "" when it
// cannot be written.
inline const std::string& generated(netgen::Layout layout, long junctions) {
  static std::map<std::pair<int, long>, std::string> files;
  const auto key = std::make_pair(static_cast<int>(layout), junctions);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  std::string path = scratch(std::string("bench_") + layoutName(layout) + std::to_string(junctions) + ".inp");
  netgen::Options opt;
  opt.junctions = junctions;
  opt.layout = layout;
  if (!netgen::writeNetworkFile(path, opt)) path.clear();
  return files.emplace(key, path).first->second;
}

// The hydraulics of the open network from TKopenH to the last instant, as
// TKsolveH steps them (hydraulics left open): 0 or the first error code,
// the instants solved and the highest warning.
struct HydraulicRun {
  int code = 0, instants = 0, warning = 0;
};
inline HydraulicRun runHydraulics() {
  HydraulicRun r;
  r.code = TKopenH() > 100 || TKinitH(0) > 100 ? 101 : 0;
  int step = 0;
  do {
    int t = 0;
    const int run = TKrunH(&t);
    if (run > 100) r.code = run;
    if (run <= 100 && run > r.warning) r.warning = run;
    ++r.instants;
    if (r.code == 0 && TKnextH(&step) > 100) r.code = 101;
  } while (r.code == 0 && step > 0);
  return r;
}

}  // namespace bench
