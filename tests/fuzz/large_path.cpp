// large_path.cpp - fuzz target: an input file that opens is run for a few
// hydraulic periods by the default solver and by the large-network path.
// Where one solves, the other must solve too; at every instant both reach
// without a warning, with the same statuses in the same number of trials,
// their heads agree within rounding. Where rounding alone decides, an
// instant is not held to that: where some junctions reach no tank,
// reservoir or pinned head through open links that conduct more than 1e-8
// of their ends' sums of conductances (a closed link conducts 1e-8 beside
// pipes capped at 1e7; a pipe of 1e-11 beside one of 2e5, or normal pipes
// beside a 1e49 in one, are lost in rounding), the equations of that group
// are singular within rounding: its heads, and whether a pivot stays above
// zero, depend on the order of elimination. The other heads are compared,
// unless such a group has a demand: it can then only balance through the
// 1e-8 of its closed links, so the flow it pushes into the fed nodes is as
// unsettled as its own heads. Heads are held to 1e-5 of the largest, or to
// 1e-15 of it times the spread of the conductances that join the fed nodes
// where that is wider: a pipe of no flow conducts up to 1e7, one carrying a
// gallon a minute through an inch 1e-4, and the heads of equations that far
// apart are only known to that spread times the rounding, on either path.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "network/project.h"
#include "queltah_projects.h"

namespace {

struct Instant {
  int time = 0;
  int code = 0;
  int trials = 0;
  std::vector<double> heads;
  std::vector<uint8_t> statuses;
  std::vector<char> fed;  // per node: reached as below
  bool isolated = false;  // some junction is not
  bool strandedDemand = false;  // an unfed junction has a demand
  double spread = 1.0;  // largest over smallest conductance joining fed nodes
  bool tinyFlows = false; // the flows sum to no more than the accuracy
  double accuracy = 0.0;  // the accuracy the trials stopped on
};

// Which nodes reach a tank, reservoir or pinned head (the
// downstream node of an active PRV, the upstream one of an active PSV)
// through links that are open and whose conductance in the last trial's
// equations is above rounding at both their ends.
std::vector<char> fedNodes(const queltah::Project& pr, double* spread) {
  using namespace queltah;
  const std::vector<double>& p = pr.hyd.inverseGradient;
  std::vector<char> fed(static_cast<size_t>(pr.nodeCount) + 1, 1);
  if (p.size() < static_cast<size_t>(pr.linkCount) + 1) return fed;
  std::vector<double> sum(static_cast<size_t>(pr.nodeCount) + 1, 0.0);
  for (int k = 1; k <= pr.linkCount; ++k) {
    sum[pr.links[k].fromNode] += std::fabs(p[k]);
    sum[pr.links[k].toNode] += std::fabs(p[k]);
  }
  std::vector<int> group(static_cast<size_t>(pr.nodeCount) + 1);
  for (int i = 1; i <= pr.nodeCount; ++i) group[i] = i;
  auto root = [&](int i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  std::vector<int> pinned;
  std::vector<int> joining;
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& link = pr.links[k];
    if (pr.linkStatus[k] == ACTIVE && link.type == PRV) pinned.push_back(link.toNode);
    if (pr.linkStatus[k] == ACTIVE && link.type == PSV) pinned.push_back(link.fromNode);
    // A closed link or an active FCV conducts 1e-8 whatever the flows, an
    // active PRV or PSV nothing.
    const bool active = pr.linkStatus[k] == ACTIVE;
    if (pr.linkStatus[k] <= CLOSED || (active && (link.type == PRV || link.type == PSV || link.type == FCV)))
      continue;
    if (!(std::fabs(p[k]) > 1e-8 * std::fmax(sum[link.fromNode], sum[link.toNode]))) continue;
    group[root(link.fromNode)] = root(link.toNode);
    joining.push_back(k);
  }
  std::vector<char> source(static_cast<size_t>(pr.nodeCount) + 1, 0);
  for (int i = pr.junctionCount + 1; i <= pr.nodeCount; ++i) source[root(i)] = 1;
  for (int i : pinned) source[root(i)] = 1;
  for (int i = 1; i <= pr.nodeCount; ++i) fed[i] = source[root(i)];
  double low = 0.0, high = 0.0;
  for (int k : joining) {
    if (!fed[pr.links[k].fromNode]) continue;
    const double g = std::fabs(p[k]);
    if (low == 0.0 || g < low) low = g;
    high = std::fmax(high, g);
  }
  if (low > 0.0) *spread = high / low;
  return fed;
}

// The hydraulic instants of a run with the given solver, until the first
// error or the sixth instant.
std::vector<Instant> run(int ordering) {
  std::vector<Instant> instants;
  if (TKopen("in.inp", "in.rpt", "") > 100) {
    TKclose();
    return instants;
  }
  fuzzing::capDuration(6L * 3600);
  QTsetordering(ordering);
  if (TKopenH() <= 100 && TKinitH(0) <= 100) {
    int step = 0;
    do {
      Instant now;
      now.code = TKrunH(&now.time);
      const queltah::Project& pr = queltah::theProject();
      now.trials = pr.hyd.lastTrials;
      now.heads = pr.nodeHead;
      now.statuses = pr.linkStatus;
      now.fed = fedNodes(pr, &now.spread);
      now.isolated = std::find(now.fed.begin() + 1, now.fed.end(), 0) != now.fed.end();
      for (int i = 1; i <= pr.junctionCount; ++i)
        if (!now.fed[i] && pr.nodeDemand[i] != 0.0) now.strandedDemand = true;
      double flowSum = 0.0;
      for (int k = 1; k <= pr.linkCount; ++k) flowSum += std::fabs(pr.linkFlow[k]);
      now.tinyFlows = !(flowSum > pr.accuracy);
      now.accuracy = pr.accuracy;
      instants.push_back(now);
      step = 0;
      if (now.code > 100 || TKnextH(&step) > 100) break;
    } while (step > 0 && instants.size() < 6);
  }
  TKcloseH();
  TKclose();
  QTsetordering(QT_ORDER_LITERAL);
  return instants;
}

}  // namespace

QUELTAH_FUZZ_TARGET(large_path) {
  // Built without METIS and OpenBLAS there is no second path to compare.
  if (QTsetordering(QT_ORDER_LARGE) != 0) return 0;
  QTsetordering(QT_ORDER_LITERAL);
  fuzzing::enterSandbox();
  fuzzing::writeSandboxFile("in.inp", fuzzing::sandboxedText(data, size));
  const std::vector<Instant> literal = run(QT_ORDER_LITERAL);
  const std::vector<Instant> large = run(QT_ORDER_LARGE);
  for (size_t i = 0; i < literal.size() && i < large.size(); ++i) {
    const Instant& a = literal[i];
    const Instant& b = large[i];
    // A solution with a warning (heads of -5e10 from a trial that ran off,
    // pressures below zero), or of an isolated group, can come from
    // equations whose rounding fails the other solver's factorisation.
    const Instant& solved = a.code > 100 ? b : a;
    fuzzing::require((a.code > 100) == (b.code > 100) || solved.code != 0 || a.isolated || b.isolated,
                     a.code > 100 ? "only the large path solved an instant"
                                  : "only the default solver solved an instant");
    // Past a status that rounding tipped the other way, or a trial more or
    // less, the runs are different runs.
    if (a.code > 100 || b.code > 100 || a.time != b.time || a.statuses != b.statuses || a.trials != b.trials)
      return 0;
    // A warning marks equations rounding may part by more: heads of 1e35
    // under a reservoir of 100 (pipes of 1e-4 in), a part cut off.
    if (a.code != 0 || b.code != 0) continue;
    // Where the flows sum to no more than the accuracy, the trials stop on
    // the flow change itself, not on its share of the flows: a trial that
    // moves each flow by less than the accuracy ends them, and the heads
    // behind a pipe of great resistance are still far from settled.
    if (a.tinyFlows || b.tinyFlows) continue;
    if (a.strandedDemand || b.strandedDemand) continue;
    // The heads of an isolated group are rounding; the others must agree.
    auto compared = [&](size_t n) { return a.fed[n] && b.fed[n]; };
    double scale = 1.0;
    for (size_t n = 1; n < a.heads.size(); ++n)
      if (compared(n)) scale = std::fmax(scale, std::fabs(a.heads[n]));
    // Trials stop once the flows change by less than the accuracy; the
    // solution is then settled only to about the square of that change, and
    // each solver's rounding takes its last trials along another way within
    // it (an accuracy of 0.1 left heads 3e-5 of the largest apart).
    const double settled = 2.0 * a.accuracy * a.accuracy;
    const double tolerance = std::fmax(std::fmax(1e-5, settled), 1e-15 * std::fmax(a.spread, b.spread)) * scale;
    for (size_t n = 1; n < a.heads.size(); ++n)
      fuzzing::require(!compared(n) || std::fabs(a.heads[n] - b.heads[n]) <= tolerance,
                       "the large path's heads differ from the default solver's beyond rounding");
  }
  return 0;
}
