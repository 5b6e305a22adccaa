// literal_sparse.h - a direct transcription of the sparse-structure build,
// kept as the reference for the library's fast ordering: real singly linked
// lists with pushes at the head, and the full scan for the minimum degree at
// every step (quadratic in the number of junctions).
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace literal {

// Nodes are numbered from 1 with the junctions first, so any number above `junctions` is a node
// that is never eliminated and gets no column.
struct Topology {
  int junctions = 0;
  int nodes = 0;
  std::vector<std::pair<int, int>> links;  // 1-based: links[0] unused
};

struct Kept {
  int node;
  int slot;
  bool operator==(const Kept& o) const { return node == o.node && slot == o.slot; }
};

struct Structure {
  std::vector<int> nodeOrder, nodePosition, linkSlot;
  int offDiagonalCount = 0;
  std::vector<int> columnStart, entryRow, entrySlot;
  std::vector<std::vector<Kept>> adjacency;  // head first
};

namespace detail {
struct Entry {
  int node;
  int slot;
  int next;  // pool index, 0 = end of list
};
struct Lists {
  // Entry 0 is a dummy that keeps index 0 free to mean end of list.
  std::vector<Entry> pool{{0, 0, 0}};
  std::vector<int> head;
  void push(int list, int node, int slot) {
    pool.push_back({node, slot, head[list]});
    head[list] = static_cast<int>(pool.size()) - 1;
  }
};
}  // namespace detail

inline Structure build(const Topology& t) {
  const int N = t.nodes, J = t.junctions, L = static_cast<int>(t.links.size()) - 1;
  Structure s;
  s.nodeOrder.assign(N + 1, 0);
  s.nodePosition.assign(N + 1, 0);
  s.linkSlot.assign(L + 1, 0);
  std::vector<int> degree(N + 1, 0);
  detail::Lists ls;
  ls.head.assign(N + 1, 0);
  auto& pool = ls.pool;

  for (int k = 1; k <= L; k++) {
    const int a = t.links[k].first, b = t.links[k].second;
    int found = 0;
    // Looks for an earlier link between the same two nodes. If links 1 and 2 both join nodes 3 and
    // 4, linkSlot[2] becomes 1 and link 2 is pushed with node 0 as a placeholder.
    for (int e = ls.head[a]; e != 0; e = pool[e].next) {
      if (pool[e].node == b) {
        found = e;
        break;
      }
    }
    s.linkSlot[k] = found ? pool[found].slot : k;
    ls.push(a, found ? 0 : b, k);
    ls.push(b, found ? 0 : a, k);
  }

  // Unlinks the placeholders, so later walks meet each neighbour once. Holding a pointer into the
  // pool works here because nothing is pushed during this loop.
  for (int n = 1; n <= N; n++) {
    int* link = &ls.head[n];
    while (*link != 0) {
      if (pool[*link].node == 0) {
        *link = pool[*link].next;
      } else {
        link = &pool[*link].next;
      }
    }
  }
  // Neighbours above J count towards a junction's degree, but their own degree stays 0, which
  // keeps them out of the elimination below.
  for (int n = 1; n <= J; n++) {
    for (int e = ls.head[n]; e != 0; e = pool[e].next) {
      if (pool[e].node > 0) degree[n]++;
    }
  }

  // Fill slots are numbered from L + 1, even if parallel links left some lower slots unused.
  s.offDiagonalCount = L;
  for (int n = 1; n <= N; n++) {
    s.nodeOrder[n] = n;
    s.nodePosition[n] = n;
  }
  for (int i = 1; i <= J; i++) {
    int best = J, k = J;
    for (int p = i; p <= J; p++) {
      // The strict comparison gives ties to the earliest position; if no degree is below J,
      // position J is taken.
      if (degree[s.nodeOrder[p]] < best) {
        best = degree[s.nodeOrder[p]];
        k = p;
      }
    }
    const int m = s.nodeOrder[k];
    for (int e = ls.head[m]; e != 0; e = pool[e].next) {
      const int x = pool[e].node;
      // Zero degree marks nodes already eliminated as well as those above J.
      if (degree[x] <= 0) continue;
      degree[x]--;
      // Starting after e visits each pair of neighbours once: 2, 5, 7 gives 2-5, 2-7, 5-7. Fill is
      // pushed onto the lists of x and y, so the walk over m's list is undisturbed.
      for (int f = pool[e].next; f != 0; f = pool[f].next) {
        const int y = pool[f].node;
        if (degree[y] <= 0) continue;
        bool present = false;
        for (int g = ls.head[x]; g != 0; g = pool[g].next) {
          if (pool[g].node == y) {
            present = true;
            break;
          }
        }
        if (present) continue;
        s.offDiagonalCount++;
        ls.push(x, y, s.offDiagonalCount);
        ls.push(y, x, s.offDiagonalCount);
        degree[x]++;
        degree[y]++;
      }
    }
    s.nodeOrder[k] = s.nodeOrder[i];
    s.nodeOrder[i] = m;
    degree[m] = 0;
  }
  for (int i = 1; i <= J; i++) s.nodePosition[s.nodeOrder[i]] = i;

  // Factor layout, then each column sorted by row (rows within a column are
  // distinct, so this equals the double transpose).
  s.columnStart.assign(J + 2, 0);
  s.entryRow.assign(s.offDiagonalCount + 2, 0);
  s.entrySlot.assign(s.offDiagonalCount + 2, 0);
  s.columnStart[1] = 1;
  int count = 0;
  for (int p = 1; p <= J; p++) {
    std::vector<std::pair<int, int>> column;
    for (int e = ls.head[s.nodeOrder[p]]; e != 0; e = pool[e].next) {
      const int r = s.nodePosition[pool[e].node];
      // Keeps an entry only in the column of whichever end was eliminated first.
      if (p < r && r <= J) column.push_back({r, pool[e].slot});
    }
    std::sort(column.begin(), column.end());
    for (const auto& [r, slot] : column) {
      count++;
      s.entryRow[count] = r;
      s.entrySlot[count] = slot;
    }
    // Column p ends just before columnStart[p + 1]; sizes 2, 0, 1 give starts 1, 3, 3, 4.
    s.columnStart[p + 1] = s.columnStart[p] + static_cast<int>(column.size());
  }

  // Parallel links stay separate here, and slot holds the link number, not linkSlot. Pushing at
  // the head puts the highest link number first.
  detail::Lists kept;
  kept.head.assign(N + 1, 0);
  for (int k = 1; k <= L; k++) {
    const int a = t.links[k].first, b = t.links[k].second;
    kept.push(a, b, k);
    kept.push(b, a, k);
  }
  s.adjacency.resize(N + 1);
  for (int n = 0; n <= N; n++) {
    for (int e = kept.head[n]; e != 0; e = kept.pool[e].next) {
      s.adjacency[n].push_back({kept.pool[e].node, kept.pool[e].slot});
    }
  }
  return s;
}

}  // namespace literal
