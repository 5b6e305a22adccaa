// map_sections.cpp - the map sections [COORDINATES] and [VERTICES]: the
// position of each node and the intermediate points of each link's drawn
// path, kept in the records for the host. They take no part in an analysis,
// so a line that names no element or holds no number is passed over
// without an error, as an input that never had the line.
#include "input/input.h"

#include "network/network.h"

namespace queltah {

namespace {

// The ID and the two numbers of a map line; false when the line has fewer
// tokens or a token is not a number.
bool readPoint(Project& pr, double* x, double* y) {
  const ReaderState& rd = pr.reader;
  return rd.tokenCount >= 3 && parseNumber(rd.tokens[1], x) == 1 &&
         parseNumber(rd.tokens[2], y) == 1;
}

}  // namespace

int parseCoordinateLine(Project& pr) {
  double x, y;
  if (!readPoint(pr, &x, &y)) return 0;
  const int j = findNode(pr, pr.reader.tokens[0]);
  if (j == 0) return 0;
  pr.nodes[j].x = x;
  pr.nodes[j].y = y;
  return 0;
}

int parseVertexLine(Project& pr) {
  double x, y;
  if (!readPoint(pr, &x, &y)) return 0;
  const int k = findLink(pr, pr.reader.tokens[0]);
  if (k == 0) return 0;
  pr.links[k].vertices.push_back(Vertex{x, y});
  return 0;
}

}  // namespace queltah
