// coordinates.cpp - the map position of each node and the vertices of each
// link, as [COORDINATES] and [VERTICES] give them (in the file's own
// units; the library draws nothing and converts nothing). A change marks
// the sections edited, so that a saved input writes them from the records.
#include <cmath>
#include <limits>

#include "network/network.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

using namespace queltah;

namespace {

// Lets a C host read and replace node positions and link vertex lists directly in the project's
// records, with indexes counted from 1. Each call runs inside guarded and tests for an open
// network before the index, since the counts bound the tables. The getters give their outputs a
// default first, so a failed lookup still leaves defined values. The setters check all their input
// before storing any of it, then set coordinatesEdited.
bool validNode(const Project& pr, int i) { return i >= 1 && i <= pr.nodeCount; }
bool validLink(const Project& pr, int k) { return k >= 1 && k <= pr.linkCount; }

}  // namespace

extern "C" {

int QTgetcoord(int node, double* x, double* y) {
  return guarded([&] {
    if (x == nullptr || y == nullptr) return kNullArgument;
    *x = *y = std::numeric_limits<double>::quiet_NaN();
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, node)) return TK_ERR_UNDEF_NODE;
    *x = pr.nodes[node].x;
    *y = pr.nodes[node].y;
    return 0;
  });
}

int QTsetcoord(int node, double x, double y) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validNode(pr, node)) return TK_ERR_UNDEF_NODE;
    // NaN for both values clears the position, so a pair read as NaN can be set back unchanged. A
    // half-set pair such as (NaN, 5) is refused, as is an infinity.
    const bool clear = std::isnan(x) && std::isnan(y);
    if (!clear && !(std::isfinite(x) && std::isfinite(y))) return TK_ERR_ILLEGAL_VALUE;
    pr.nodes[node].x = x;
    pr.nodes[node].y = y;
    pr.coordinatesEdited = 1;
    return 0;
  });
}

int QTgetvertexcount(int link, int* count) {
  return guarded([&] {
    if (count == nullptr) return kNullArgument;
    *count = 0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, link)) return TK_ERR_UNDEF_LINK;
    *count = static_cast<int>(pr.links[link].vertices.size());
    return 0;
  });
}

int QTgetvertex(int link, int vertex, double* x, double* y) {
  return guarded([&] {
    if (x == nullptr || y == nullptr) return kNullArgument;
    *x = *y = 0.0;
    const Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, link)) return TK_ERR_UNDEF_LINK;
    const auto& vertices = pr.links[link].vertices;
    // With 3 vertices stored, 1 to 3 are valid and 3 reads element 2. Without the test below 1, a
    // 0 would pass the size test and wrap round when 1 is subtracted.
    if (vertex < 1 || static_cast<size_t>(vertex) > vertices.size()) return TK_ERR_PARAM_CODE;
    *x = vertices[static_cast<size_t>(vertex) - 1].x;
    *y = vertices[static_cast<size_t>(vertex) - 1].y;
    return 0;
  });
}

int QTsetvertices(int link, const double* x, const double* y, int count) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (!validLink(pr, link)) return TK_ERR_UNDEF_LINK;
    if (count < 0) return TK_ERR_ILLEGAL_VALUE;
    // A count of 0 needs no arrays and empties the link's list.
    if (count > 0 && (x == nullptr || y == nullptr)) return kNullArgument;
    for (int v = 0; v < count; ++v)
      if (!std::isfinite(x[v]) || !std::isfinite(y[v])) return TK_ERR_ILLEGAL_VALUE;
    std::vector<Vertex> vertices(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v) vertices[static_cast<size_t>(v)] = Vertex{x[v], y[v]};
    // The swap comes after the allocation, so if that throws, the link keeps its old vertices.
    pr.links[link].vertices.swap(vertices);
    pr.coordinatesEdited = 1;
    return 0;
  });
}

}  // extern "C"
