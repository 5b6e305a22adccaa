// large_path.cpp - fuzz target: an input file that opens is run for a few
// hydraulic periods by the default solver and by the large-network path.
// Where one solves, the other must solve too; at every instant both reach
// without a warning, with the same statuses in the same number of trials,
// their heads agree within rounding.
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
};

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
    fuzzing::require((a.code > 100) == (b.code > 100),
                     a.code > 100 ? "only the large path solved an instant"
                                  : "only the default solver solved an instant");
    // Past a status that rounding tipped the other way, or a trial more or
    // less, the runs are different runs.
    if (a.code > 100 || a.time != b.time || a.statuses != b.statuses || a.trials != b.trials) return 0;
    // A warning marks equations rounding may part by more: heads of 1e35
    // under a reservoir of 100 (pipes of 1e-4 in), a part cut off.
    if (a.code != 0 || b.code != 0) continue;
    double scale = 1.0;
    for (size_t n = 1; n < a.heads.size(); ++n) scale = std::fmax(scale, std::fabs(a.heads[n]));
    for (size_t n = 1; n < a.heads.size(); ++n)
      fuzzing::require(std::fabs(a.heads[n] - b.heads[n]) <= 1e-5 * scale,
                       "the large path's heads differ from the default solver's beyond rounding");
  }
  return 0;
}
