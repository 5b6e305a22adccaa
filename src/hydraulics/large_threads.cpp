// large_threads.cpp - the large path's per-link and per-node loops on
// several threads, and the layout they work from.
//
// Every range writes only what its own links or nodes own, with the very
// operations, in the very order, of the loop on one thread: the results
// are those of that loop, bit for bit, whatever the thread count.
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "hydraulics/large_factor.h"
#include "network/network.h"

namespace queltah {

void parallelRanges(int threads, int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& fn) {
  const int64_t ranges = (count + grain - 1) / grain;
  if (threads <= 1 || ranges <= 1) {
    for (int64_t r = 0; r < ranges; r++) fn(r * grain, std::min(count, (r + 1) * grain));
    return;
  }
  std::atomic<int64_t> next{0};
  auto work = [&] {
    for (int64_t r = next++; r < ranges; r = next++) fn(r * grain, std::min(count, (r + 1) * grain));
  };
  std::vector<std::thread> pool;
  try {
    for (int t = 1; t < std::min<int64_t>(threads, ranges); t++) pool.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads than asked: the ranges are shared among those that run.
  }
  work();
  for (std::thread& t : pool) t.join();
}

void layOutUpdates(const Project& pr, LargeFactor::Updates& u) {
  const int nodes = pr.nodeCount, links = pr.linkCount;
  u.threads = 1;
  u.incidentStart.assign(nodes + 2, 0);
  for (int k = 1; k <= links; k++) {
    u.incidentStart[pr.links[k].fromNode + 1]++;
    u.incidentStart[pr.links[k].toNode + 1]++;
  }
  for (int i = 1; i <= nodes + 1; i++) u.incidentStart[i] += u.incidentStart[i - 1];
  u.incident.assign(u.incidentStart[nodes + 1], 0);
  std::vector<int32_t> at(u.incidentStart.begin(), u.incidentStart.end() - 1);
  for (int k = 1; k <= links; k++) {
    u.incident[at[pr.links[k].fromNode]++] = 2 * k;
    u.incident[at[pr.links[k].toNode]++] = 2 * k + 1;
  }
  // Links sharing a slot, each to the next one up.
  u.slotNext.assign(links + 1, 0);
  std::vector<int32_t> lastOfSlot(links + 1, 0);
  for (int k = 1; k <= links; k++) {
    const int s = pr.hyd.linkSlot[k];
    if (s < 1 || s > links) return;  // a layout the loops do not know: one thread
    if (lastOfSlot[s] != 0) u.slotNext[lastOfSlot[s]] = k;
    lastOfSlot[s] = k;
  }
  u.storageLinks.clear();
  for (int k = 1; k <= links; k++) {
    if (isStorage(pr, pr.links[k].fromNode) || isStorage(pr, pr.links[k].toNode)) u.storageLinks.push_back(k);
  }
  u.assembled.assign(links + 1, 0);
  u.change.assign(links + 1, 0.0);
  if (links < kParallelLinks || pr.hyd.offDiagonalCount != links) return;
  const int asked = pr.threadCount;
  u.threads = asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace queltah
