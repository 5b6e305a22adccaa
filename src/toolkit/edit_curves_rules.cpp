// edit_curves_rules.cpp - curves and rules edited from the host: curves
// added, read and replaced (with the pumps and tanks that use them), pump
// curves and powers chosen, and rules read, added and deleted as text.
//
// Curves hold their points in the user's units, as the input file gives
// them; the pump and tank fields derived from a curve are derived again, in
// the same steps as after reading, whenever the curve changes.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

// Pi divided by 4, the factor that turns a squared diameter into a circular area.
constexpr double kQuarterPi = 0.7853981635;

// Curve indexes count from 1, so 0 is free to mean "no curve", as findCurve and QTgetlinkcurve use
// it.
bool validCurve(const Project& pr, int c) { return c >= 1 && c <= pr.curveCount; }

// The search is linear and compares IDs exactly, so "C1" and "c1" are two different curves. A
// result of 0 means not found.
int findCurve(const Project& pr, const char* id) {
  for (int c = 1; c <= pr.curveCount; ++c)
    if (std::strcmp(pr.curves[c].id, id) == 0) return c;
  return 0;
}

// The pump record of a pump link, or null.
PumpRecord* pumpOf(Project& pr, int k) {
  if (pr.links[k].type != PUMP) return nullptr;
  return &pr.pumps[pumpIndexOf(pr.links[k])];
}

// A pump's curve fields for head curve c (its power dropped), converted;
// false when the curve cannot serve as a head curve.
bool pumpWithCurve(const Project& pr, const PumpRecord& pump, int c, PumpRecord* result) {
  // Work on a copy so that a refused curve leaves both the pump and the caller's result untouched.
  // setCurve and setLinkCurve rely on this when they back out.
  PumpRecord trial = pump;
  trial.curveType = NOCURVE;
  trial.headCurve = c;
  // Setup must succeed before conversion, since convertPumpCurve works on the fields just derived
  // from the curve points.
  if (setupPumpCurve(pr, trial) != 0) return false;
  convertPumpCurve(pr, trial);
  *result = trial;
  return true;
}

// A tank's volumes and area from its volume curve (in the user's units),
// as the tank checks after reading derive them; false when the curve does
// not span the tank's levels.
bool tankWithCurve(const Project& pr, const TankRecord& tank, const CurveRecord& curve, TankRecord* result) {
  const auto& f = pr.unitFactors;
  const double elevation = pr.nodes[tank.node].elevation;
  // Tank levels are stored as heads in internal units, while the curve's x values are levels in
  // the user's units. Taking off the elevation and multiplying by the factor makes the two
  // comparable.
  const double minLevel = (tank.minHead - elevation) * f[ELEVATION];
  const double maxLevel = (tank.maxHead - elevation) * f[ELEVATION];
  const double initLevel = (tank.initHead - elevation) * f[ELEVATION];
  const int n = curve.pointCount;
  // A volume curve needs two different levels. A single point fails here because its first and
  // last x are the same, so the starting curve made by addCurve cannot serve a tank until it gets
  // more points.
  if (n < 1 || curve.x[n - 1] == curve.x[0] || !std::isfinite(meanDiameter(curve))) return false;
  // The curve must cover the whole working range: with x from 0 to 10, levels 2 to 8 are accepted,
  // but a maximum level of 12 is refused.
  if (minLevel < curve.x[0] || maxLevel > curve.x[n - 1]) return false;
  TankRecord t = tank;
  const double* x = curve.x.data();
  const double* y = curve.y.data();
  // The mixing zone keeps its share of the full tank, not its absolute volume: 30 of 120 is 0.25,
  // so a new maximum volume of 200 gives a zone of 50. A tank with no maximum volume counts as
  // fully mixed, with a share of 1.
  const double fraction = tank.maxVolume > 0.0 ? tank.mixZoneVolume / tank.maxVolume : 1.0;
  // The curve yields volumes in the user's units; dividing by the factor brings them back to
  // internal units.
  t.minVolume = interpolate(n, x, y, minLevel) / f[VOLUME];
  t.maxVolume = interpolate(n, x, y, maxLevel) / f[VOLUME];
  t.initVolume = interpolate(n, x, y, initLevel) / f[VOLUME];
  // A tank with a volume curve has no single diameter, so its area is that of a circle with the
  // curve's mean diameter.
  const double d = meanDiameter(curve) / f[ELEVATION];
  t.area = d * d * kQuarterPi;
  t.volume = t.initVolume;
  t.mixZoneVolume = t.maxVolume * fraction;
  *result = t;
  return true;
}

// Appends a curve with one placeholder point, (1, 1), and returns 0 or an error code. The host
// learns the new index from QTgetcurveindex; it equals the new curve count.
int addCurve(Project& pr, const char* id) {
  if (!writableId(id) || std::strlen(id) > static_cast<size_t>(kMaxIdLength)) return TK_ERR_FORMAT;
  if (findCurve(pr, id) != 0) return TK_ERR_DUPLICATE_ID;
  // Entries beyond the counted curves are dropped first, so that push_back lands on index
  // curveCount + 1. With 3 curves the vector shrinks to 4 entries, 0 to 3, and the new curve
  // becomes number 4.
  if (pr.curves.size() > static_cast<size_t>(pr.curveCount) + 1) pr.curves.resize(static_cast<size_t>(pr.curveCount) + 1);
  CurveRecord curve;
  copyCut(curve.id, sizeof curve.id, id);
  curve.pointCount = 1;
  curve.x.assign(1, 1.0);
  curve.y.assign(1, 1.0);
  pr.curves.push_back(std::move(curve));
  pr.curveCount += 1;
  pr.maxCurves = pr.curveCount;
  return 0;
}

// Replaces all points of a curve, or changes nothing when an argument is refused or a pump or tank
// cannot use the new points.
int setCurve(Project& pr, int c, const float* x, const float* y, int n) {
  if (!validCurve(pr, c)) return TK_ERR_UNDEF_CURVE;
  if (x == nullptr || y == nullptr) return kNullArgument;
  if (n < 1) return TK_ERR_ILLEGAL_VALUE;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j]) || !std::isfinite(y[j])) return TK_ERR_ILLEGAL_VALUE;
    // The x values must rise strictly: 0, 5, 5 is refused at the third point. Equal x values would
    // leave a segment of zero width to interpolate over.
    if (j > 0 && !(x[j] > x[j - 1])) return TK_ERR_ILLEGAL_VALUE;
  }
  // Start from the present record so that the ID and other fields survive; only the points and
  // their count are replaced.
  CurveRecord curve = pr.curves[c];
  curve.x.assign(x, x + n);
  curve.y.assign(y, y + n);
  curve.pointCount = n;

  // Every pump and tank that uses the curve must be able to use the new
  // points; they are worked out on copies and kept only if all can.
  std::swap(pr.curves[c], curve);
  // The new points are already in the project here, because pumpWithCurve reads the curve through
  // it. The results wait in these lists, paired with the pump or tank index.
  std::vector<std::pair<int, PumpRecord>> pumps;
  std::vector<std::pair<int, TankRecord>> tanks;
  bool usable = true;
  for (int p = 1; p <= pr.pumpCount && usable; ++p) {
    const PumpRecord& pump = pr.pumps[p];
    // A pump given by its power does not depend on a curve, so it is passed over.
    if (pump.curveType == CONST_HP || pump.headCurve != c) continue;
    PumpRecord updated;
    usable = pumpWithCurve(pr, pump, c, &updated);
    // An unusable result may be added too, but it ends the loop and the lists are then discarded.
    pumps.emplace_back(p, updated);
  }
  for (int t = 1; t <= pr.tankCount && usable; ++t) {
    const TankRecord& tank = pr.tanks[t];
    if (tank.volumeCurve != c || tank.area == 0.0) continue;
    TankRecord updated;
    usable = tankWithCurve(pr, tank, pr.curves[c], &updated);
    tanks.emplace_back(t, updated);
  }
  if (!usable) {
    std::swap(pr.curves[c], curve);  // the old points back
    return TK_ERR_ILLEGAL_VALUE;
  }
  // Nothing can be refused from here on, so pumps and tanks change together with the curve.
  for (const auto& [p, pump] : pumps) pr.pumps[p] = pump;
  for (const auto& [t, tank] : tanks) pr.tanks[t] = tank;
  return 0;
}

int setLinkCurve(Project& pr, int k, int c) {
  if (k < 1 || k > pr.linkCount) return TK_ERR_UNDEF_LINK;
  LinkRecord& link = pr.links[k];
  if (link.type != PUMP && link.type != GPV) return TK_ERR_PARAM_CODE;
  if (!validCurve(pr, c)) return TK_ERR_UNDEF_CURVE;
  if (link.type == GPV) {
    // Any existing curve is accepted for a GPV; its points are not checked. QTgetlinkcurve reads
    // the index back by rounding this field.
    link.roughness = c;  // a GPV's setting is its curve
    return 0;
  }
  PumpRecord& pump = *pumpOf(pr, k);
  PumpRecord updated;
  // For a pump, the link's minorLoss field holds the power. It is cleared before the curve is
  // tried and put back if the curve is refused.
  const double power = link.minorLoss;
  link.minorLoss = 0.0;  // a pump given by a curve has no power
  if (!pumpWithCurve(pr, pump, c, &updated)) {
    link.minorLoss = power;
    return TK_ERR_ILLEGAL_VALUE;
  }
  pump = updated;
  return 0;
}

// Switches a pump to constant power. Its curve reference is cleared, so later calls of setCurve no
// longer touch this pump.
int setPumpPower(Project& pr, int k, double power) {
  if (k < 1 || k > pr.linkCount) return TK_ERR_UNDEF_LINK;
  PumpRecord* pump = pumpOf(pr, k);
  if (pump == nullptr) return TK_ERR_PARAM_CODE;
  // Written as a negated comparison so that NaN is refused along with zero and negative powers.
  if (!(power > 0.0) || !std::isfinite(power)) return TK_ERR_ILLEGAL_VALUE;
  pr.links[k].minorLoss = power;
  pump->curveType = CONST_HP;
  pump->headCurve = 0;
  setupPumpCurve(pr, *pump);
  convertPumpCurve(pr, *pump);
  return 0;
}

// ---------------------------------------------------------------- rules

// Splits a rule text into its lines: '\n' ends a line, '\r' is dropped.
std::vector<std::string> textLines(const char* text) {
  // Starting with one empty line gives back() something to append to. A text ending in a line
  // break therefore yields an empty last line, which addRule skips.
  std::vector<std::string> lines(1);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n')
      lines.emplace_back();
    else if (*c != '\r')
      lines.back() += *c;
  }
  return lines;
}

// Feeds the text line by line to the parser used for rule clauses and accepts it only if it forms
// exactly one complete rule with a new ID. On an error the rule list returns to its earlier
// length.
int addRule(Project& pr, const char* text) {
  if (text[0] == '\0') return TK_ERR_FORMAT;
  const std::vector<std::string> lines = textLines(text);
  if (pr.rules.size() > static_cast<size_t>(pr.ruleCount) + 1) pr.rules.resize(static_cast<size_t>(pr.ruleCount) + 1);
  const int before = pr.ruleCount;
  // The parser keeps its position within a rule in the project. It is saved here, set as if a rule
  // had just ended, and restored below whether or not the text is accepted.
  const int clauseBefore = pr.ruleClause;
  pr.ruleClause = AfterPriority;
  int code = 0;
  int ruleLines = 0;
  for (const std::string& line : lines) {
    // copyCut would silently shorten such a line and the rule would change its meaning, so it is
    // refused instead. The limit leaves room for the terminating null.
    if (line.size() >= static_cast<size_t>(kLineSize)) {
      code = TK_ERR_FORMAT;  // longer than an input line may be
      break;
    }
    char buffer[kLineSize];
    copyCut(buffer, sizeof buffer, line.c_str());
    // Lines without tokens are skipped, so blank lines may stand before, within or after the rule.
    if (tokenize(pr, buffer) == 0) continue;
    if (matchKeyword(pr.reader.tokens[0], "RULE")) {
      if (++ruleLines > 1) {
        code = TK_ERR_FORMAT;  // one rule at a time
        break;
      }
    } else if (ruleLines == 0) {
      code = TK_ERR_FORMAT;  // the text must begin with its RULE line
      break;
    }
    const bool ruleLine = matchKeyword(pr.reader.tokens[0], "RULE");
    code = parseRuleClause(pr);
    if (code != 0) break;
    // Duplicates can be checked only after the RULE line is parsed, since that is when the new
    // rule's ID is in its record.
    if (ruleLine && pr.ruleCount == before + 1) {
      for (int r = 1; r <= before && code == 0; ++r)
        if (std::strcmp(pr.rules[r].id, pr.rules[before + 1].id) == 0) code = TK_ERR_DUPLICATE_ID;
      if (code != 0) break;
    }
  }
  // A rule ends after its actions.
  if (code == 0 && ruleLines == 0) code = TK_ERR_FORMAT;
  // A text that stops among its conditions leaves the parser in another state and is refused, as
  // the rule would have no actions.
  if (code == 0 && pr.ruleClause != ThenActions && pr.ruleClause != ElseActions &&
      pr.ruleClause != AfterPriority)
    code = TK_ERR_SYNTAX;
  if (code == 0 && pr.ruleCount != before + 1) code = TK_ERR_SYNTAX;
  pr.ruleClause = clauseBefore;
  // The tokens came from a buffer local to the loop, so none may be left counted after it.
  pr.reader.tokenCount = 0;
  if (code != 0) {
    // The parser may already have counted and stored a partial rule. With 3 rules before, the
    // count returns to 3 and the vector to 4 entries, 0 to 3.
    pr.ruleCount = before;
    pr.rules.resize(static_cast<size_t>(before) + 1);
    return code;
  }
  pr.maxRules = pr.ruleCount;
  pr.edit.rulesEdited = true;
  return 0;
}

int deleteRule(Project& pr, int r) {
  if (r < 1 || r > pr.ruleCount) return QT_ERR_RULEINDEX;
  // Later rules move down by one: after rule 2 of 4 is deleted, the old rule 3 is rule 2. Indexes
  // the host kept from before are then out of date.
  pr.rules.erase(pr.rules.begin() + r);
  pr.ruleCount -= 1;
  if (pr.rules.size() > static_cast<size_t>(pr.ruleCount) + 1) pr.rules.resize(static_cast<size_t>(pr.ruleCount) + 1);
  pr.maxRules = pr.ruleCount;
  pr.edit.rulesEdited = true;
  return 0;
}

}  // namespace

}  // namespace queltah

using namespace queltah;

extern "C" {

int QTaddcurve(const char* id) {
  return guarded([&] {
    Project& pr = theProject();
    // The gate comes before the arguments are looked at, so its code takes precedence over theirs.
    if (int code = editGate(pr)) return code;
    const HostText text(pr, id ? id : "");
    if (!text.ok()) return TK_ERR_FORMAT;  // an ID the input file could not hold
    return addCurve(pr, text.c_str());
  });
}

int QTgetcurveindex(const char* id, int* index) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (index == nullptr) return kNullArgument;
    // A null ID is treated as empty text.
    const HostText text(pr, id ? id : "");
    *index = text.ok() ? findCurve(pr, text.c_str()) : 0;
    return *index == 0 ? TK_ERR_UNDEF_CURVE : 0;
  });
}

int QTgetcurveid(int index, char* id) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (id == nullptr) return kNullArgument;
    if (!validCurve(pr, index)) return TK_ERR_UNDEF_CURVE;
    copyIdToHost(pr, pr.curves[index].id, id);
    return 0;
  });
}

int QTgetcurvelen(int index, int* length) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (length == nullptr) return kNullArgument;
    if (!validCurve(pr, index)) return TK_ERR_UNDEF_CURVE;
    *length = pr.curves[index].pointCount;
    return 0;
  });
}

int QTgetcurve(int index, int maxPoints, int* length, float* x, float* y) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    // The arrays may be null when maxPoints is 0, which lets a host ask for the length first and
    // then allocate.
    if (length == nullptr || (maxPoints > 0 && (x == nullptr || y == nullptr))) return kNullArgument;
    if (!validCurve(pr, index)) return TK_ERR_UNDEF_CURVE;
    const CurveRecord& curve = pr.curves[index];
    *length = curve.pointCount;
    // The length reported is the full count even when fewer points fit: a curve of 5 points with
    // maxPoints 3 writes 3 points and reports 5.
    for (int j = 0; j < curve.pointCount && j < maxPoints; ++j) {
      x[j] = static_cast<float>(curve.x[j]);
      y[j] = static_cast<float>(curve.y[j]);
    }
    return 0;
  });
}

int QTsetcurve(int index, const float* x, const float* y, int n) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return setCurve(pr, index, x, y, n);
  });
}

int QTgetlinkcurve(int link, int* curve) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (curve == nullptr) return kNullArgument;
    if (link < 1 || link > pr.linkCount) return TK_ERR_UNDEF_LINK;
    const LinkRecord& l = pr.links[link];
    if (l.type == GPV) {
      *curve = roundToInt(l.roughness);
      return 0;
    }
    if (l.type != PUMP) return TK_ERR_PARAM_CODE;
    // A pump given by its power reports curve 0 and still returns success.
    const PumpRecord& pump = pr.pumps[pumpIndexOf(l)];
    *curve = pump.curveType == CONST_HP ? 0 : pump.headCurve;
    return 0;
  });
}

int QTsetlinkcurve(int link, int curve) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return setLinkCurve(pr, link, curve);
  });
}

int QTsetpumppower(int link, float power) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return setPumpPower(pr, link, power);
  });
}

int QTgetrulecount(int* count) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (count == nullptr) return kNullArgument;
    *count = pr.ruleCount;
    return 0;
  });
}

int QTgetrule(int index, char* text, int size, int* length) {
  return guarded([&] {
    Project& pr = theProject();
    if (!pr.networkOpen) return TK_ERR_NO_NETWORK;
    if (length == nullptr || (size > 0 && text == nullptr)) return kNullArgument;
    if (index < 1 || index > pr.ruleCount) return QT_ERR_RULEINDEX;
    // The text is converted before it is measured, so the length is in bytes of the host's own
    // encoding. It excludes the terminating null, so a buffer for the whole rule needs one byte
    // more.
    const std::string rule = hostUsesUtf8(pr) ? gbkToUtf8(ruleText(pr, index).c_str()) : ruleText(pr, index);
    *length = static_cast<int>(rule.size());
    if (size > 0) copyCut(text, static_cast<size_t>(size), rule.c_str());
    return 0;
  });
}

int QTaddrule(const char* text) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    const HostText rule(pr, text ? text : "");
    if (!rule.ok()) return TK_ERR_FORMAT;
    return addRule(pr, rule.c_str());
  });
}

int QTdeleterule(int index) {
  return guarded([&] {
    Project& pr = theProject();
    if (int code = editGate(pr)) return code;
    return deleteRule(pr, index);
  });
}

}  // extern "C"
