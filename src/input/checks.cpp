// checks.cpp - checks after reading: unconnected junctions, and the
// classification of every pump's head curve with its power-function fit.
// Values are still in user units here; conversion comes afterwards.
#include "input/input.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

void writePumpError(Project& pr, int code, const char* format, int link) {
  std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, format, pr.links[link].id);
  writeLine(pr, pr.messageBuffer);
  noteInputError(pr, code, "PUMPS", 0, nullptr, pr.messageBuffer);
}

}  // namespace

// Every junction must be the end of at least one link; reservoirs and tanks
// are not examined. At most ten junctions are named.
int checkUnconnectedNodes(Project& pr) {
  std::vector<int> ends;
  try {
    ends.assign(static_cast<size_t>(pr.nodeCount) + 1, 0);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& link = pr.links[k];
    if (link.fromNode > 0 && link.fromNode <= pr.nodeCount) ++ends[link.fromNode];
    if (link.toNode > 0 && link.toNode <= pr.nodeCount) ++ends[link.toNode];
  }
  int written = 0;
  for (int i = 1; i <= pr.junctionCount && written < 10; ++i) {
    if (ends[i] != 0) continue;
    std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, "输入错误 233: 节点 %s 没有被连接。", pr.nodes[i].id);
    writeLine(pr, pr.messageBuffer);
    noteInputError(pr, TK_ERR_UNCONNECTED_NODE, "JUNCTIONS", 0, nullptr, pr.messageBuffer);
    ++written;
  }
  return written > 0 ? TK_ERR_INPUT : 0;
}

// Completes one pump's curve fields from its power, its fitted numbers or
// its head curve: 0, 226 (no head curve) or 227 (a curve it cannot use).
int setupPumpCurve(const Project& pr, PumpRecord& pump) {
  if (pump.curveType == CONST_HP) {  // the power wins over a head curve
    pump.designHead = 0.0;
    pump.curveCoeff = -8.814 * pr.links[pump.link].minorLoss;
    pump.curveExponent = -1.0;
    pump.shutoffHead = 1.0e10;
    pump.maxFlow = 1.0e10;
    pump.designFlow = 1.0;
    return 0;
  }
  if (pump.curveType == POWER_FUNC) return 0;  // fitted from the [PUMPS] line

  if (pump.headCurve == 0) return TK_ERR_NO_PUMP_CURVE;
  const CurveRecord& curve = pr.curves[pump.headCurve];
  const int m = curve.pointCount;
  if (m < 1 || static_cast<int>(curve.x.size()) < m || static_cast<int>(curve.y.size()) < m) return TK_ERR_PUMP_CURVE;
  const std::vector<double>& x = curve.x;
  const std::vector<double>& y = curve.y;

  double h0 = 0.0, h1 = 0.0, h2 = 0.0, q1 = 0.0, q2 = 0.0;
  if (m == 1) {  // one design point
    pump.curveType = POWER_FUNC;
    h0 = 1.33334 * y[0];
    q1 = x[0];
    h1 = y[0];
    q2 = 2.0 * x[0];
    h2 = 0.0;
  } else if (m == 3 && x[0] == 0.0) {  // shutoff head and two points
    pump.curveType = POWER_FUNC;
    h0 = y[0];
    q1 = x[1];
    h1 = y[1];
    q2 = x[2];
    h2 = y[2];
  } else {
    pump.curveType = CUSTOM;
  }

  if (pump.curveType == POWER_FUNC) return fitPumpCurve(pump, h0, h1, h2, q1, q2) ? 0 : TK_ERR_PUMP_CURVE;
  for (int i = 1; i < m; ++i)
    if (y[i] >= y[i - 1]) return TK_ERR_PUMP_CURVE;  // heads must fall strictly
  pump.maxFlow = x[m - 1];
  pump.designFlow = (x[0] + x[m - 1]) / 2.0;
  pump.shutoffHead = y[0];
  return 0;
}

// Completes every pump's curve fields. The first pump that fails ends the
// step.
int setupPumpCurves(Project& pr) {
  for (int p = 1; p <= pr.pumpCount; ++p) {
    const int code = setupPumpCurve(pr, pr.pumps[p]);
    if (code == TK_ERR_NO_PUMP_CURVE) {
      writePumpError(pr, TK_ERR_NO_PUMP_CURVE, "输入错误 226: 水泵 %s没有提供扬程曲线。", pr.pumps[p].link);
      return TK_ERR_INPUT;
    }
    if (code != 0) {
      writePumpError(pr, TK_ERR_PUMP_CURVE, "输入错误 227: 水泵 %s具有不合理的扬程曲线。", pr.pumps[p].link);
      return TK_ERR_INPUT;
    }
  }
  return 0;
}

// Fits h = a + b q^k through (0, h0), (q1, h1), (q2, h2): 1 when fitted.
// Heads must fall and flows rise by at least 1e-6 between the points, the
// exponent lie in (0, 20] and b come out negative.
int fitPowerCurve(double h0, double h1, double h2, double q1, double q2, double* a, double* b, double* k) {
  if (h0 < 1.0e-6 || h0 - h1 < 1.0e-6 || h1 - h2 < 1.0e-6 || q1 < 1.0e-6 || q2 - q1 < 1.0e-6) return 0;
  *a = h0;
  const double h4 = h0 - h1;
  const double h5 = h0 - h2;
  *k = std::log(h5 / h4) / std::log(q2 / q1);
  if (!(*k > 0.0 && *k <= 20.0)) return 0;
  *b = -h4 / std::pow(q1, *k);
  return *b < 0.0 ? 1 : 0;
}

// Fits the power function through the three points and stores it in the
// pump record, both coefficients negated as the pump coefficients use them.
int fitPumpCurve(PumpRecord& pump, double h0, double h1, double h2, double q1, double q2) {
  double a, b, k;
  if (!fitPowerCurve(h0, h1, h2, q1, q2, &a, &b, &k)) return 0;
  pump.designHead = -a;
  pump.curveCoeff = -b;
  pump.curveExponent = k;
  pump.designFlow = q1;
  pump.maxFlow = std::pow(-a / b, 1.0 / k);
  pump.shutoffHead = h0;
  return 1;
}

}  // namespace queltah
