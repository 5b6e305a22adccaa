// large_order.cpp - the large-network solver's fill-reducing ordering:
// degree-1 and degree-2 junctions eliminated first, then METIS's nested
// dissection of the meshed core that remains.
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "hydraulics/large_factor.h"

namespace queltah {

namespace {

// The junction graph with its junctions of degree 1 and 2 eliminated.
struct LowDegreeReduction {
  std::vector<int32_t> first, last, adj;
  std::vector<char> gone;
};

// Eliminates the junctions of degree 1 and 2 as they come, appending them
// to `order` (0-based): a leaf makes no fill-in, a junction on a chain at
// most the one link that joins its two neighbours, which takes its place.
// What remains is the meshed core: the junctions not `gone`, whose live
// neighbours are adj[first[v] .. last[v]).
void eliminateLowDegree(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list,
                        std::vector<int32_t>& order, LowDegreeReduction& r) {
  // Working lists, edited in place: every entry is a live neighbour.
  r.first.assign(n, 0);
  r.last.assign(n, 0);
  r.adj.assign(std::max(1, start[n + 1] - 1), 0);
  std::vector<int32_t>& first = r.first;
  std::vector<int32_t>& last = r.last;
  std::vector<int32_t>& adj = r.adj;
  for (int v = 0; v < n; v++) {
    first[v] = start[v + 1] - 1;
    last[v] = start[v + 2] - 1;
    for (int e = first[v]; e < last[v]; e++) adj[e] = list[e + 1] - 1;
  }
  auto degree = [&](int v) { return last[v] - first[v]; };
  auto find = [&](int v, int w) {
    for (int e = first[v]; e < last[v]; e++) {
      if (adj[e] == w) return e;
    }
    return -1;
  };
  auto remove = [&](int v, int w) {
    const int e = find(v, w);
    adj[e] = adj[--last[v]];
  };
  r.gone.assign(n, 0);
  std::vector<char>& gone = r.gone;
  std::deque<int32_t> low;
  for (int v = 0; v < n; v++) {
    if (degree(v) <= 2) low.push_back(v);
  }
  while (!low.empty()) {
    const int v = low.front();
    low.pop_front();
    if (gone[v] || degree(v) > 2) continue;
    gone[v] = 1;
    order.push_back(v);
    if (degree(v) == 1) {
      const int a = adj[first[v]];
      remove(a, v);
      if (degree(a) <= 2) low.push_back(a);
    } else if (degree(v) == 2) {
      const int a = adj[first[v]], b = adj[first[v] + 1];
      if (find(a, b) >= 0) {
        remove(a, v);
        remove(b, v);
      } else {
        adj[find(a, v)] = b;
        adj[find(b, v)] = a;
      }
      if (degree(a) <= 2) low.push_back(a);
      if (degree(b) <= 2) low.push_back(b);
    }
  }
}

}  // namespace

int coreJunctions(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list) {
  std::vector<int32_t> order;
  LowDegreeReduction r;
  eliminateLowDegree(n, start, list, order, r);
  return n - static_cast<int>(order.size());
}

}  // namespace queltah

#ifdef QUELTAH_HAVE_LARGE_PATH
#include <metis.h>

namespace queltah {

namespace {

// METIS seeds and draws from one process-wide random generator: projects
// ordering at once would interleave their draws and get orderings (and so
// rounding) that differ from run to run. One ordering runs at a time.
std::mutex metisLock;

// Edge visits per core edge the minimum-degree order may take.
constexpr double kMinimumDegreeWork = 64.0;

// Minimum-degree order of the core graph (0-based CSR), eliminating on an
// explicit graph: the lowest degree first, the lowest vertex among equals.
// Gives up (false) once its work passes `budget` edge visits: on a meshed
// core the eliminated neighbourhoods grow and nested dissection is the
// better order anyway.
bool minimumDegree(int c, const std::vector<idx_t>& xadj, const std::vector<idx_t>& adjncy,
                   double budget, std::vector<int32_t>& perm) {
  std::vector<std::vector<int32_t>> adj(c);
  for (int v = 0; v < c; v++) adj[v].assign(adjncy.begin() + xadj[v], adjncy.begin() + xadj[v + 1]);
  using Key = std::pair<int32_t, int32_t>;  // degree, vertex
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> heap;
  for (int v = 0; v < c; v++) heap.push({static_cast<int32_t>(adj[v].size()), v});
  std::vector<char> done(c, 0);
  std::vector<int32_t> mark(c, -1);
  double work = 0.0;
  perm.clear();
  while (!heap.empty()) {
    const Key top = heap.top();
    heap.pop();
    const int v = top.second;
    if (done[v] || top.first != static_cast<int32_t>(adj[v].size())) continue;
    done[v] = 1;
    perm.push_back(v);
    const std::vector<int32_t>& nv = adj[v];
    for (int a : nv) {
      std::vector<int32_t>& na = adj[a];
      work += static_cast<double>(na.size() + nv.size());
      na.erase(std::find(na.begin(), na.end(), v));
      for (int x : na) mark[x] = a;
      mark[a] = a;
      for (int b : nv) {
        if (mark[b] != a) na.push_back(b);
      }
      heap.push({static_cast<int32_t>(na.size()), a});
    }
    if (work > budget) return false;
    std::vector<int32_t>().swap(adj[v]);
  }
  return true;
}

}  // namespace

// Elimination order of the junction graph: order[i] = junction eliminated
// i-th (both 0-based). Junctions of degree 1 and 2 go first, as they come
// (a leaf makes no fill-in, a junction on a chain at most the one link that
// joins its two neighbours, which takes its place); what remains, the
// meshed core, follows in METIS's nested-dissection order. Real networks
// are mostly trees and chains, so METIS sees a fraction of them. Where the
// core is sparse enough for it, `alternative` is the same with the core in
// minimum-degree order (else empty): the caller keeps the order of less
// work.
int dissectionOrder(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list,
                    std::vector<int32_t>& order, std::vector<int32_t>& alternative) {
  order.clear();
  order.reserve(n);
  alternative.clear();
  LowDegreeReduction r;
  eliminateLowDegree(n, start, list, order, r);
  const std::vector<int32_t>& first = r.first;
  const std::vector<int32_t>& last = r.last;
  const std::vector<int32_t>& adj = r.adj;
  const std::vector<char>& gone = r.gone;

  // The core, renumbered 0 .. c-1.
  std::vector<int32_t> core, coreId(n, -1);
  for (int v = 0; v < n; v++) {
    if (!gone[v]) {
      coreId[v] = static_cast<int32_t>(core.size());
      core.push_back(v);
    }
  }
  const int c = static_cast<int>(core.size());
  if (c == 0) return 0;
  std::vector<idx_t> xadj(c + 1, 0), adjncy, perm(c), iperm(c);
  for (int i = 0; i < c; i++) {
    const int v = core[i];
    for (int e = first[v]; e < last[v]; e++) adjncy.push_back(coreId[adj[e]]);
    xadj[i + 1] = static_cast<idx_t>(adjncy.size());
  }
  int rc = METIS_OK;
  if (c >= 3 && !adjncy.empty()) {
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    options[METIS_OPTION_SEED] = 1;
    idx_t nv = c;
    std::lock_guard<std::mutex> hold(metisLock);
    rc = METIS_NodeND(&nv, xadj.data(), adjncy.data(), nullptr, options, perm.data(), iperm.data());
    if (rc == METIS_ERROR_MEMORY) return TK_ERR_MEMORY;
  }
  std::vector<int32_t> md;
  if (c >= 3 && !adjncy.empty() && minimumDegree(c, xadj, adjncy, kMinimumDegreeWork * adjncy.size(), md)) {
    alternative = order;
    for (int i = 0; i < c; i++) alternative.push_back(core[md[i]]);
  }
  for (int i = 0; i < c; i++) order.push_back(core[rc == METIS_OK && c >= 3 && !adjncy.empty() ? perm[i] : i]);
  return 0;
}

}  // namespace queltah

#endif  // QUELTAH_HAVE_LARGE_PATH
