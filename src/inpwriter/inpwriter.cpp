// inpwriter.cpp - writes the network in memory back as an input file.
//
// Every value comes from the in-memory records, converted back to the
// user's units (user value = internal value x unitFactors[quantity]). The
// sections the library does not keep ([LABELS], [BACKDROP], [TAGS]) are
// copied verbatim from the input file, and so are [RULES], [COORDINATES]
// and [VERTICES] until the host edits what they describe: then they are
// written from memory.
// Every record starts with a newline; every section header with two.
#include "inpwriter/inpwriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/input.h"
#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

const char* const pressureWords[] = {"PSI", "KPA", "METERS"};
const char* const headlossWords[] = {"H-W", "D-W", "C-M"};
const char* const valveWords[] = {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV"};  // from PRV
const char* const sourceWords[] = {"CONCEN", "MASS", "SETPOINT", "FLOWPACED"};
const char* const mixWords[] = {"MIXED", "2COMP", "FIFO", "LIFO"};
const char* const statWords[] = {"NONE", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE"};
const char* const reportWords[] = {"NO", "YES", "FULL"};

// Appends one printf conversion to a string, whatever its length.
template <class... Args>
void appendOne(std::string& out, const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, format, args...);
  out.resize(at + static_cast<size_t>(n));
}

// Significant digits of the fixed form of a real, leading zeros aside.
int significantDigits(const std::string& fixed) {
  int digits = 0;
  bool leading = true;
  for (char c : fixed) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// A real in the fixed form of its conversion (%12.4f and the like), as the
// file has always had it. The unit conversions of a reopen change the last
// bits of a value (x / f x f is not always x), and a saved network must
// save again as the same text: so the digits written stop well short of
// the 17 that hold those bits. A fixed form of more than 15 significant
// digits (1e9 and more at six decimals) is that of the value rounded to 14.
// A value the fixed form would spread over more than 20 digits (1e15 and
// more) or print as zero though it is not is written with ten significant
// digits instead, or with more where ten read back as infinite or zero
// (next to the ends of the range of a double). Every line stays within 254
// characters.
void appendReal(std::string& out, const std::string& format, double v) {
  std::string fixed;
  appendOne(fixed, format.c_str(), v);
  // The form is chosen on the value rounded to 14 digits, which is what a
  // reopen reads back: 999999999999999.9 is written, and reads, as 1e15.
  double near = v;
  if (std::isfinite(v)) {
    char rounded[40];
    std::snprintf(rounded, sizeof rounded, "%.13e", v);
    near = std::strtod(rounded, nullptr);
  }
  if (std::isfinite(v) && std::fabs(near) < 1.0e15 && significantDigits(fixed) > 15) {
    fixed.clear();
    appendOne(fixed, format.c_str(), near);
  }
  const bool huge = std::fabs(near) >= 1.0e15;
  const bool lost = v != 0.0 && std::strtod(fixed.c_str(), nullptr) == 0.0;
  if (std::isfinite(v) && (huge || lost)) {
    const size_t dot = format.find('.');
    const std::string head = format.substr(0, dot == std::string::npos ? format.size() - 1 : dot);
    for (int digits = 10; digits <= 17; ++digits) {
      std::string rounded;
      appendOne(rounded, (head + "." + std::to_string(digits) + "g").c_str(), v);
      const double back = std::strtod(rounded.c_str(), nullptr);
      if (digits == 17 || (std::isfinite(back) && back != 0.0)) {
        out += rounded;
        break;
      }
    }
  } else {
    out += fixed;
  }
}

// Appends printf-style text to a string: %s (with a * precision too), %d
// and the fixed reals of appendReal.
void appendV(std::string& out, const char* format, va_list args) {
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    const char* start = p++;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    bool starPrecision = false;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        starPrecision = true;
        ++p;
      }
      while (*p >= '0' && *p <= '9') ++p;
    }
    const char conversion = *p;
    if (conversion == '\0') break;
    ++p;
    const std::string field(start, p);
    if (conversion == 'f') {
      appendReal(out, field, va_arg(args, double));
    } else if (conversion == 'd') {
      appendOne(out, field.c_str(), va_arg(args, int));
    } else if (conversion == 's' && starPrecision) {
      const int precision = va_arg(args, int);
      appendOne(out, field.c_str(), precision, va_arg(args, const char*));
    } else if (conversion == 's') {
      appendOne(out, field.c_str(), va_arg(args, const char*));
    }
  }
}

void add(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendV(out, format, args);
  va_end(args);
}

// printf-style text as a string.
std::string text(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  appendV(out, format, args);
  va_end(args);
  return out;
}

// A name or file name of an option line as the reader takes it back: in
// quotes when it is empty or holds a blank or a tab.
std::string optionText(const char* value) {
  if (value[0] != '\0' && std::strpbrk(value, " \t") == nullptr) return value;
  return std::string("\"") + value + "\"";
}

const char* patternId(const Project& pr, int i) { return pr.patterns[static_cast<size_t>(i)].id; }
const char* curveId(const Project& pr, int i) { return pr.curves[static_cast<size_t>(i)].id; }
const char* nodeId(const Project& pr, int i) { return pr.nodes[static_cast<size_t>(i)].id; }
const char* linkId(const Project& pr, int i) { return pr.links[static_cast<size_t>(i)].id; }

double factor(const Project& pr, Quantity q) { return pr.unitFactors[static_cast<size_t>(q)]; }

// The minor-loss coefficient K of a pipe or valve: the inverse of 0.02517 K / d^4.
// No loss stays no loss even where d^4 overflows (0 x inf would print nan).
double minorLossCoeff(const LinkRecord& link) {
  if (link.minorLoss == 0.0) return 0.0;
  // A loss on a diameter whose d^4 is past the smallest double is held as
  // infinite; any coefficient as large reads back so.
  if (std::isinf(link.minorLoss)) return 1.0e308;
  return link.minorLoss * std::pow(link.diameter, 4.0) * 39.729837107667855;
}

// A valve's or control's setting in user units, by the controlled link type.
double userSetting(const Project& pr, int type, double setting) {
  if (type == PRV || type == PSV || type == PBV) return setting * factor(pr, PRESSURE);
  if (type == FCV) return setting * factor(pr, FLOW);
  return setting;
}

void writeTitle(const Project& pr, std::string& out) {
  out += "[TITLE]";
  for (const auto& line : pr.title) {
    if (line[0] == '\0') continue;
    // The reader keeps a title line's line end as one final blank; it is
    // not written, or each save and reopen would add one.
    size_t n = std::strlen(line);
    if (n > 1 && line[n - 1] == ' ') n--;
    // The reader drops one carriage return before the line end: a text that
    // ends in one (read from "\r\r\n") is written with a second.
    add(out, "\n%.*s%s", static_cast<int>(n), line, line[n - 1] == '\r' ? "\r" : "");
  }
}

// A tank line of diameter 0 is read as a reservoir, at the head its initial
// level gives. Written as a reservoir it would lose its levels (and sink to
// its elevation), so it goes back as the tank line it was.
bool zeroDiameterTank(const Project& pr, const TankRecord& tank) {
  const double e = pr.nodes[static_cast<size_t>(tank.node)].elevation;
  return tank.area == 0.0 && tank.pattern == 0 &&
         (tank.initHead != e || tank.minHead != e || tank.maxHead != e || tank.minVolume != 0.0 ||
          tank.volumeCurve != 0);
}

// A tank of no area with a volume curve comes from one of two lines: one of
// diameter 0, a reservoir whose volumes are all its minimum volume and whose
// mixing line is ignored, or one of some diameter whose curve holds the same
// volume at both ends, its volumes and mixing model a tank's. A tank line of
// diameter 0 reads back as the first; of any other diameter as the second,
// the curve giving its volumes, and no area, again.
bool curveTankOfNoArea(const TankRecord& tank) {
  if (tank.area != 0.0 || tank.volumeCurve == 0) return false;
  const bool asReservoir = tank.mixModel == MIX_MIXED && tank.minVolume >= 0.0 &&
                           tank.initVolume == tank.minVolume && tank.maxVolume == tank.minVolume;
  return !asReservoir;
}

// A tank line's levels: its heads above its bottom. A bottom so high that
// the heads lost the levels (an elevation of 1e38 holds no level of 10)
// leaves the volumes, read from the levels as given, as their only record;
// the levels are then written as the volumes give them, which read back to
// the same volumes and, on such a bottom, to the same heads. A tank on a
// volume curve reads its volumes off the curve at the levels, so its levels
// are then the curve's, read backwards.
struct TankLevels {
  double init, min, max;
};

// The level at which a volume curve (user units) first holds volume y; its
// first or last level for a volume beyond its ends.
double curveLevel(const CurveRecord& c, double y) {
  const int n = c.pointCount;
  for (int i = 1; i < n; ++i) {
    const double y0 = c.y[i - 1], y1 = c.y[i];
    if ((y - y0) * (y - y1) > 0.0) continue;
    return y1 == y0 ? c.x[i - 1] : c.x[i - 1] + (y - y0) * (c.x[i] - c.x[i - 1]) / (y1 - y0);
  }
  return std::fabs(y - c.y[0]) <= std::fabs(y - c.y[n - 1]) ? c.x[0] : c.x[n - 1];
}

TankLevels curveTankLevels(const Project& pr, const TankRecord& tank, TankLevels l) {
  const CurveRecord& c = pr.curves[static_cast<size_t>(tank.volumeCurve)];
  const int n = c.pointCount;
  if (n < 2 || static_cast<int>(c.x.size()) < n || static_cast<int>(c.y.size()) < n) return l;
  const double v = std::pow(factor(pr, ELEVATION), 3);
  const double span = std::fabs(c.y[n - 1] - c.y[0]);
  auto keep = [&](double* level, double held) {
    const double volume = held * v;
    const double read = interpolate(n, c.x.data(), c.y.data(), *level);
    if (std::fabs(read - volume) > 1.0e-6 * (span + std::fabs(volume))) *level = curveLevel(c, volume);
  };
  keep(&l.min, tank.minVolume);
  keep(&l.init, tank.initVolume);
  keep(&l.max, tank.maxVolume);
  return l;
}

TankLevels tankLevels(const Project& pr, const TankRecord& tank) {
  const double u = factor(pr, ELEVATION);
  const double e = pr.nodes[static_cast<size_t>(tank.node)].elevation;
  TankLevels l{(tank.initHead - e) * u, (tank.minHead - e) * u, (tank.maxHead - e) * u};
  const double a = tank.area * u * u;
  if (tank.volumeCurve > 0) return tank.area > 0.0 ? curveTankLevels(pr, tank, l) : l;
  if (!(a > 0.0 && std::isfinite(a))) return l;
  const double v = u * u * u;
  const double vmin = tank.minVolume * v, vinit = tank.initVolume * v, vmax = tank.maxVolume * v;
  // The volumes the reader takes from these levels: a minimum volume above
  // 0 as given, else the one below the minimum level.
  const double readMin = vmin > 0.0 ? vmin : a * l.min;
  auto near = [&](double x, double y) { return std::fabs(x - y) <= 1.0e-3 * a + 1.0e-6 * std::fabs(y); };
  if (near(readMin, vmin) && near((l.init - l.min) * a + readMin, vinit) &&
      near((l.max - l.min) * a + readMin, vmax))
    return l;
  if (vmin <= 0.0) l.min = vmin / a;
  l.init = l.min + (vinit - vmin) / a;
  l.max = l.min + (vmax - vmin) / a;
  return l;
}

void writeNodes(const Project& pr, std::string& out) {
  const double uelev = factor(pr, ELEVATION);
  out += "\n\n[JUNCTIONS]";
  for (int i = 1; i <= pr.junctionCount; i++)
    add(out, "\n %-31s %12.4f", nodeId(pr, i), pr.nodes[static_cast<size_t>(i)].elevation * uelev);

  out += "\n\n[RESERVOIRS]";
  for (int t = 1; t <= pr.tankCount; t++) {
    const TankRecord& tank = pr.tanks[static_cast<size_t>(t)];
    if (tank.area != 0.0 || zeroDiameterTank(pr, tank)) continue;
    const NodeRecord& node = pr.nodes[static_cast<size_t>(tank.node)];
    std::string part1 = text(" %-31s %12.4f", node.id, node.elevation * uelev);
    std::string part2 = tank.pattern >= 1 ? text(" %-31s", patternId(pr, tank.pattern)) : "";
    add(out, "\n%s %s", part1.c_str(), part2.c_str());
  }

  out += "\n\n[TANKS]";
  for (int t = 1; t <= pr.tankCount; t++) {
    const TankRecord& tank = pr.tanks[static_cast<size_t>(t)];
    if (tank.area == 0.0 && !zeroDiameterTank(pr, tank)) continue;
    const NodeRecord& node = pr.nodes[static_cast<size_t>(tank.node)];
    const double e = node.elevation;
    double diameter = std::sqrt(tank.area * 1.273239544568912196) * uelev;
    if (curveTankOfNoArea(tank)) diameter = 1.0;
    const TankLevels levels = tankLevels(pr, tank);
    // A minimum level of -0 on a line of diameter 0 leaves a minimum volume
    // of -0, which would be written as "-0.0000" once and as "0.0000" after
    // a reopen (the level goes back as 0): adding 0 makes it +0 and changes
    // no other value.
    const double minVolume = tank.minVolume * uelev * uelev * uelev + 0.0;
    std::string part1 = text(" %-31s %12.4f %12.4f %12.4f %12.4f %12.4f %12.4f", node.id, e * uelev, levels.init,
                             levels.min, levels.max, diameter, minVolume);
    std::string part2 = tank.volumeCurve >= 1 ? text("%-31s", curveId(pr, tank.volumeCurve)) : "";
    add(out, "\n%s %s", part1.c_str(), part2.c_str());
  }
}

void writePipes(const Project& pr, std::string& out) {
  out += "\n\n[PIPES]";
  for (int k = 1; k <= pr.linkCount; k++) {
    const LinkRecord& link = pr.links[static_cast<size_t>(k)];
    if (link.type != CV && link.type != PIPE) continue;
    double roughness = link.roughness;
    if (pr.headlossFormula == DW) roughness = link.roughness * factor(pr, ELEVATION) * 1000.0;
    std::string part1 = text(" %-31s %-31s %-31s %12.4f %12.4f", link.id, nodeId(pr, link.fromNode),
                             nodeId(pr, link.toNode), link.length * factor(pr, LENGTH),
                             link.diameter * factor(pr, DIAMETER));
    std::string part2 = text("%12.4f %12.4f", roughness, minorLossCoeff(link));
    const char* part3 = link.type == CV ? "CV" : (link.initStatus == CLOSED ? "CLOSED" : "");
    add(out, "\n%s %s %s", part1.c_str(), part2.c_str(), part3);
  }
}

void writePumps(const Project& pr, std::string& out) {
  out += "\n\n[PUMPS]";
  for (int i = 1; i <= pr.pumpCount; i++) {
    const PumpRecord& pump = pr.pumps[static_cast<size_t>(i)];
    const LinkRecord& link = pr.links[static_cast<size_t>(pump.link)];
    std::string line = text(" %-31s %-31s %-31s", link.id, nodeId(pr, link.fromNode), nodeId(pr, link.toNode));
    if (pump.curveType == CONST_HP) {
      line += text("  POWER %.4f", link.minorLoss);
    } else if (pump.headCurve >= 1) {
      line += text("  HEAD %s", curveId(pr, pump.headCurve));
    } else {
      // A curve given by numbers: shutoff, design and maximum-flow points.
      const double uhead = factor(pr, HEAD);
      const double uflow = factor(pr, FLOW);
      add(out, "\n%s %12.4f %12.4f %12.4f          0.0 %12.4f", line.c_str(), -pump.designHead * uhead,
          (-pump.designHead - pump.curveCoeff * std::pow(pump.designFlow, pump.curveExponent)) * uhead,
          pump.designFlow * uflow, pump.maxFlow * uflow);
      continue;
    }
    if (pump.speedPattern >= 1) line += text("   PATTERN  %s", patternId(pr, pump.speedPattern));
    if (link.roughness != 1.0) line += text("  SPEED %.4f", link.roughness);
    add(out, "\n%s", line.c_str());
  }
}

void writeValves(const Project& pr, std::string& out) {
  out += "\n\n[VALVES]";
  for (int v = 1; v <= pr.valveCount; v++) {
    const int k = pr.valves[static_cast<size_t>(v)];
    const LinkRecord& link = pr.links[static_cast<size_t>(k)];
    std::string part1 = text(" %-31s %-31s %-31s %12.4f %5s", link.id, nodeId(pr, link.fromNode),
                             nodeId(pr, link.toNode), link.diameter * factor(pr, DIAMETER),
                             valveWords[link.type - PRV]);
    // A missing setting is a fixed status, which [STATUS] writes; without one
    // (the file gave -1e10 itself) that number is written, to read back as
    // missing again.
    double setting = kMissing;
    if (link.roughness != kMissing)
      setting = userSetting(pr, link.type, link.roughness);
    else if (link.initStatus == OPEN || link.initStatus == CLOSED)
      setting = 0.0;
    // Only a GPV's setting is a curve index; the others may hold -1e10 (a
    // fixed status), which no int can take.
    const bool curveSetting = link.type == GPV && link.roughness >= 1.0 && link.roughness <= pr.curveCount;
    const int curve = curveSetting ? roundToInt(link.roughness) : 0;
    std::string part2;
    if (curveSetting)
      part2 = text("%-31s %12.4f", curveId(pr, curve), minorLossCoeff(link));
    else
      part2 = text("%12.4f %12.4f", setting, minorLossCoeff(link));
    add(out, "\n%s %s", part1.c_str(), part2.c_str());
  }
}

// The emitter exponent as text that reads back (as 1 / exponent) as the held
// inverse itself: any change of the exponent is magnified into every
// emitter coefficient. The four decimals the file has always had where they
// do, else the shortest digits, else a neighbour of the exponent that does.
std::string emitterExponentText(const Project& pr) {
  const double inverse = pr.emitterExpInverse;
  const double exponent = 1.0 / inverse;
  auto readsBack = [&](const std::string& s) { return 1.0 / std::strtod(s.c_str(), nullptr) == inverse; };
  const std::string fixed = text("%-.4f", exponent);
  if (!std::isfinite(exponent) || readsBack(fixed)) return fixed;
  for (int digits = 1; digits <= 17; ++digits) {
    std::string s;
    appendOne(s, ("%-." + std::to_string(digits) + "g").c_str(), exponent);
    if (readsBack(s)) return s;
  }
  double up = exponent, down = exponent;
  for (int step = 0; step < 4; ++step) {
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
    for (double candidate : {up, down}) {
      std::string s;
      appendOne(s, "%-.17g", candidate);
      if (readsBack(s)) return s;
    }
  }
  std::string s;
  appendOne(s, "%-.17g", exponent);
  return s;
}

// The held inverse of the exponent a reopen of the saved file reads.
double writtenEmitterInverse(const Project& pr) {
  return 1.0 / std::strtod(emitterExponentText(pr).c_str(), nullptr);
}

// An emitter's coefficient as the user gives it, F / (P k)^(1/e), in a form
// that reads back as the coefficient k held, under the exponent as written. An exponent far from 1/2 makes
// that power magnify the rounding of k past the digits written (or past the
// range of a double); the number written is then the one that reads back as
// k, found by bisection, since the coefficient read falls as the number
// written grows.
std::string emitterText(const Project& pr, double held, double e) {
  auto user = [&](double k) { return factor(pr, FLOW) / std::pow(factor(pr, PRESSURE) * k, 1.0 / e); };
  const double c = user(held);
  const std::string fixed = text("%14.6f", c);
  const double written = std::strtod(fixed.c_str(), nullptr);
  if (std::isfinite(c) && written > 0.0 &&
      std::fabs(user(heldEmitterCoefficient(pr, written, e)) - written) <= 1.0e-9 * written)
    return fixed;
  // Positive doubles are ordered as their bit patterns.
  auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  auto real = [](uint64_t u) {
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  };
  uint64_t lo = bits(1.0e-300), hi = bits(1.0e300);
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (heldEmitterCoefficient(pr, real(mid), e) <= held) hi = mid;
    else lo = mid + 1;
  }
  double best = real(lo);
  if (lo > bits(1.0e-300)) {
    const double below = real(lo - 1);
    if (std::fabs(heldEmitterCoefficient(pr, below, e) - held) < std::fabs(heldEmitterCoefficient(pr, best, e) - held))
      best = below;
  }
  std::string exact;
  appendOne(exact, "%14.17g", best);
  return exact;
}

void writeDemands(const Project& pr, std::string& out) {
  out += "\n\n[DEMANDS]";
  const double udem = factor(pr, DEMAND);
  for (int i = 1; i <= pr.junctionCount; i++) {
    const NodeRecord& node = pr.nodes[static_cast<size_t>(i)];
    // The list holds the newest category first and the reader puts each
    // line at the head, so the lines are written oldest first: reading
    // them back rebuilds the same list, base demand (its last entry)
    // included.
    std::vector<const DemandEntry*> entries;
    for (const DemandEntry& d : node.demands) entries.push_back(&d);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const DemandEntry& d = **it;
      std::string part1 = text(" %-31s %14.6f", node.id, d.baseDemand * udem);
      std::string part2 = d.pattern >= 1 ? text("   %s", patternId(pr, d.pattern)) : "";
      add(out, "\n%s %s", part1.c_str(), part2.c_str());
    }
  }

  out += "\n\n[EMITTERS]";
  const double inverse = writtenEmitterInverse(pr);
  for (int i = 1; i <= pr.junctionCount; i++) {
    const NodeRecord& node = pr.nodes[static_cast<size_t>(i)];
    if (node.emitterCoeff == 0.0) continue;
    add(out, "\n %-31s %s", node.id, emitterText(pr, node.emitterCoeff, inverse).c_str());
  }
}

void writeStatus(const Project& pr, std::string& out) {
  out += "\n\n[STATUS]";
  for (int k = 1; k <= pr.linkCount; k++) {
    const LinkRecord& link = pr.links[static_cast<size_t>(k)];
    if (link.type <= PUMP) {
      if (link.initStatus == CLOSED) {
        add(out, "\n %-31s %s", link.id, "closed");
      } else if (link.type == PUMP) {
        const PumpRecord& pump = pr.pumps[static_cast<size_t>(pumpIndexOf(link))];
        // The only place a pump given by numbers keeps its speed.
        if (pump.headCurve == 0 && pump.curveType != CONST_HP && link.roughness != 1.0)
          add(out, "\n %-31s %-.4f", link.id, link.roughness);
      }
    } else if (link.type == GPV) {
      // A GPV's setting is its curve and stays in place when [STATUS] closes
      // it, so its closed status is written on its own or it would be lost.
      if (link.initStatus == CLOSED) add(out, "\n %-31s %s", link.id, "closed");
    } else if (link.roughness == kMissing) {
      if (link.initStatus == OPEN) add(out, "\n %-31s %s", link.id, "open");
      // No blank after the newline here, as the file has always had it.
      if (link.initStatus == CLOSED) add(out, "\n%-31s %s", link.id, "closed");
    }
  }
}

void writePatternsCurves(const Project& pr, std::string& out) {
  out += "\n\n[PATTERNS]";
  for (int p = 1; p <= pr.patternCount; p++) {
    const PatternRecord& pattern = pr.patterns[static_cast<size_t>(p)];
    for (int j = 0; j < pattern.length; j++) {
      if (j % 6 == 0) add(out, "\n %-31s", pattern.id);
      add(out, " %12.4f", pattern.factors[static_cast<size_t>(j)]);
    }
  }

  out += "\n\n[CURVES]";
  for (int c = 1; c <= pr.curveCount; c++) {
    const CurveRecord& curve = pr.curves[static_cast<size_t>(c)];
    for (int j = 0; j < curve.pointCount; j++)
      add(out, "\n %-31s %12.4f %12.4f", curve.id, curve.x[static_cast<size_t>(j)], curve.y[static_cast<size_t>(j)]);
  }
}

// The time in seconds that the reader takes from a number of hours.
long readHours(const std::string& hours) {
  return static_cast<long>(std::strtod(hours.c_str(), nullptr) * 3600.0);
}

void writeControls(const Project& pr, std::string& out) {
  out += "\n\n[CONTROLS]";
  for (int i = 1; i <= pr.controlCount; i++) {
    const ControlRecord& control = pr.controls[static_cast<size_t>(i)];
    if (control.link < 1) continue;  // disabled
    const LinkRecord& link = pr.links[static_cast<size_t>(control.link)];
    std::string action;
    // A GPV control holds the valve's curve index as its setting, which the
    // reader refuses as a number; its status word says the same.
    if (control.setting == kMissing || link.type == GPV)
      action = text(" LINK %s %s ", link.id, statusTexts[control.status]);
    else
      action = text(" LINK %s %.4f", link.id, userSetting(pr, link.type, control.setting));
    switch (control.type) {
      case LOWLEVEL:
      case HILEVEL: {
        const NodeRecord& node = pr.nodes[static_cast<size_t>(control.node)];
        const double u = isStorage(pr, control.node) ? factor(pr, HEAD) : factor(pr, PRESSURE);
        add(out, "\n%s IF NODE %s %s %.4f", action.c_str(), node.id, control.type == LOWLEVEL ? "BELOW" : "ABOVE",
            (control.grade - node.elevation) * u);
        break;
      }
      case TIMER: {
        // The reader keeps the whole seconds of hours x 3600, so a time whose
        // nearest four decimals fall below it gets its last decimal rounded
        // up: still within 0.36 s above, it reads back as the same second.
        std::string hours = text("%.4f", control.time / 3600.0);
        for (int up = 0; up < 3 && readHours(hours) != control.time; up++)
          hours = text("%.4f", (std::ceil(control.time / 0.36) + up) / 1.0e4);
        add(out, "\n%s AT %s %s HOURS", action.c_str(), "TIME", hours.c_str());
        break;
      }
      case TIMEOFDAY: {
        char clock[32];
        add(out, "\n%s AT %s %s", action.c_str(), "CLOCKTIME", clockTime(clock, control.time));
        break;
      }
      default:
        break;
    }
  }
}

void writeQuality(const Project& pr, std::string& out) {
  out += "\n\n[QUALITY]";
  for (int i = 1; i <= pr.nodeCount; i++) {
    const NodeRecord& node = pr.nodes[static_cast<size_t>(i)];
    if (node.initQuality != 0.0) add(out, "\n %-31s %14.6f", node.id, node.initQuality * factor(pr, QUALITY));
  }

  out += "\n\n[SOURCES]";
  for (int i = 1; i <= pr.nodeCount; i++) {
    const NodeRecord& node = pr.nodes[static_cast<size_t>(i)];
    if (!node.source) continue;
    const SourceRecord& source = *node.source;
    std::string part1 = text(" %-31s %-8s %14.6f", node.id, sourceWords[source.type], source.strength);
    std::string part2 = source.pattern >= 1 ? text("%s", patternId(pr, source.pattern)) : "";
    add(out, "\n%s %s", part1.c_str(), part2.c_str());
  }

  out += "\n\n[MIXING]";
  for (int t = 1; t <= pr.tankCount; t++) {
    const TankRecord& tank = pr.tanks[static_cast<size_t>(t)];
    if (tank.area == 0.0 && !zeroDiameterTank(pr, tank)) continue;
    // A tank of no volume has no share to give; a whole tank is written.
    const double fraction = tank.maxVolume != 0.0 ? tank.mixZoneVolume / tank.maxVolume : 1.0;
    add(out, "\n %-31s %-8s %12.4f", nodeId(pr, tank.node), mixWords[tank.mixModel], fraction);
  }

  out += "\n\n[REACTIONS]";
  add(out, "\n ORDER  BULK            %-.2f", pr.bulkOrder);
  add(out, "\n ORDER  WALL            %-.0f", pr.wallOrder);
  add(out, "\n ORDER  TANK            %-.2f", pr.tankOrder);
  add(out, "\n GLOBAL BULK            %-.6f", pr.globalBulkCoeff * 86400.0);
  add(out, "\n GLOBAL WALL            %-.6f", pr.globalWallCoeff * 86400.0);
  // Held in internal quality units, like the tolerance: written in the user's.
  if (pr.limitingConc > 0.0) add(out, "\n LIMITING POTENTIAL     %-.6f", pr.limitingConc * factor(pr, QUALITY));
  if (pr.roughnessCorrelation != kMissing && pr.roughnessCorrelation != 0.0)
    add(out, "\n ROUGHNESS CORRELATION  %-.6f", pr.roughnessCorrelation);
  for (int k = 1; k <= pr.linkCount; k++) {
    const LinkRecord& link = pr.links[static_cast<size_t>(k)];
    if (link.type > PIPE) continue;
    if (link.bulkCoeff != pr.globalBulkCoeff) add(out, "\n BULK   %-31s %-.6f", link.id, link.bulkCoeff * 86400.0);
    if (link.wallCoeff != pr.globalWallCoeff) add(out, "\n WALL   %-31s %-.6f", link.id, link.wallCoeff * 86400.0);
  }
  for (int t = 1; t <= pr.tankCount; t++) {
    const TankRecord& tank = pr.tanks[static_cast<size_t>(t)];
    // Reservoirs too: the reader takes a TANK coefficient for any storage node.
    if (tank.bulkCoeff != pr.globalBulkCoeff)
      add(out, "\n TANK   %-31s %-.6f", nodeId(pr, tank.node), tank.bulkCoeff * 86400.0);
  }
}

void writeEnergy(const Project& pr, std::string& out) {
  out += "\n\n[ENERGY]";
  if (pr.globalPrice != 0.0) add(out, "\n GLOBAL PRICE        %-.4f", pr.globalPrice);
  if (pr.globalPricePattern != 0) add(out, "\n GLOBAL PATTERN      %s", patternId(pr, pr.globalPricePattern));
  add(out, "\n GLOBAL EFFIC        %-.4f", pr.globalEfficiency);
  add(out, "\n DEMAND CHARGE       %-.4f", pr.demandCharge);
  for (int i = 1; i <= pr.pumpCount; i++) {
    const PumpRecord& pump = pr.pumps[static_cast<size_t>(i)];
    const char* id = linkId(pr, pump.link);
    if (pump.energyPrice > 0.0) add(out, "\n PUMP %-31s PRICE   %-.4f", id, pump.energyPrice);
    if (pump.pricePattern > 0) add(out, "\n PUMP %-31s PATTERN %s", id, patternId(pr, pump.pricePattern));
    if (pump.efficCurve > 0) add(out, "\n PUMP %-31s EFFIC   %s", id, curveId(pr, pump.efficCurve));
  }
}

// A time as the [TIMES] reader takes it back: h:mm:ss where that reads as
// the same second (a sum of thirds and sixtieths may fall between two), else
// the number of hours; a negative time can only be read as such a number.
std::string timesText(long seconds) {
  char clock[32];
  clockTime(clock, seconds);
  if (seconds >= 0 && secondsOfHours(parseHours(clock, "")) == seconds) return clock;
  return text("%.12f", static_cast<double>(seconds) / 3600.0);
}

void writeTimes(const Project& pr, std::string& out) {
  out += "\n\n[TIMES]";
  add(out, "\n DURATION            %s", timesText(pr.duration).c_str());
  add(out, "\n HYDRAULIC TIMESTEP  %s", timesText(pr.hydStep).c_str());
  add(out, "\n QUALITY TIMESTEP    %s", timesText(pr.qualStep).c_str());
  add(out, "\n REPORT TIMESTEP     %s", timesText(pr.reportStep).c_str());
  add(out, "\n REPORT START        %s", timesText(pr.reportStart).c_str());
  add(out, "\n PATTERN TIMESTEP    %s", timesText(pr.patternStep).c_str());
  add(out, "\n PATTERN START       %s", timesText(pr.patternStart).c_str());
  add(out, "\n RULE TIMESTEP       %s", timesText(pr.ruleStep).c_str());
  add(out, "\n START CLOCKTIME     %s", timesText(pr.startClockTime).c_str());
  add(out, "\n STATISTIC           %s", statWords[pr.statisticType]);
}

// A count option as the reader takes it back. The reader keeps the whole
// part of a positive number, so a count of 0 came from a fraction and is
// written as one: "0" itself would be refused.
std::string countText(int count) { return count == 0 ? "0.5" : text("%d", count); }

// The reader gives every demand read without a pattern the default one: the
// pattern PATTERN names, else pattern "1". A demand that has none (no
// default matched when it was read, or a host cleared it) keeps none only
// when the file names the empty ID, which is the constant pattern's; every
// demand with a pattern is written with it.
bool keepsDemandsWithoutPattern(const Project& pr) {
  bool patternless = false;
  for (int i = 1; i <= pr.junctionCount && !patternless; i++)
    for (const DemandEntry& d : pr.nodes[static_cast<size_t>(i)].demands)
      if (d.pattern == 0) patternless = true;
  if (!patternless) return false;
  if (pr.defaultPattern >= 1 && pr.defaultPattern <= pr.patternCount) return true;
  for (int p = 1; p <= pr.patternCount; p++)
    if (std::strcmp(patternId(pr, p), "1") == 0) return true;
  return false;
}

// The options that only newer files carry, each written when it is not at
// its default, so that a file without them saves without them.
void writeNewerOptions(const Project& pr, std::string& out) {
  const double pressure = factor(pr, PRESSURE);
  auto unlessDefault = [&](const char* format, double value, double fallback) {
    const std::string line = text(format, value);
    if (line != text(format, fallback)) out += line;
  };
  if (pr.demandModel == DEMAND_PDA) out += "\n DEMAND MODEL        PDA";
  unlessDefault("\n MINIMUM PRESSURE    %-.6f", pr.minPressure * pressure, 0.0);
  unlessDefault("\n REQUIRED PRESSURE   %-.6f", pr.requiredPressure * pressure, 0.1);
  unlessDefault("\n PRESSURE EXPONENT   %-.6f", pr.pressureExponent, 0.5);
  unlessDefault("\n HEADERROR           %-.8f", pr.headErrorLimit * factor(pr, HEAD), 0.0);
  unlessDefault("\n FLOWCHANGE          %-.8f", pr.flowChangeLimit * factor(pr, FLOW), 0.0);
}

void writeOptions(const Project& pr, std::string& out) {
  out += "\n\n[OPTIONS]";
  add(out, "\n UNITS               %s", flowUnitTable[pr.flowUnits].word);
  add(out, "\n PRESSURE            %s", pressureWords[pr.pressureUnits]);
  add(out, "\n HEADLOSS            %s", headlossWords[pr.headlossFormula]);
  if (keepsDemandsWithoutPattern(pr))
    out += "\n PATTERN             \"\"";
  else if (pr.defaultPattern >= 1 && pr.defaultPattern <= pr.patternCount)
    add(out, "\n PATTERN             %s", patternId(pr, pr.defaultPattern));
  if (pr.hydFileMode == HYD_USE) add(out, "\n HYDRAULICS USE      %s", optionText(pr.hydFileName).c_str());
  if (pr.hydFileMode == HYD_SAVE) add(out, "\n HYDRAULICS SAVE     %s", optionText(pr.hydFileName).c_str());
  if (pr.extraTrials == -1) out += "\n UNBALANCED          STOP";
  // A negative count other than -1 (read as given, run as CONTINUE 0) is
  // written as read: left out, the file would reopen as STOP.
  if (pr.extraTrials != -1) add(out, "\n UNBALANCED          CONTINUE %d", pr.extraTrials);
  switch (pr.qualityType) {
    case QUAL_CHEM:
      // A chemical keeps the names an AGE line before it gave (QUALITY AGE
      // then QUALITY CHEMICAL); written as a name, AGE would read back as
      // the age analysis.
      if (std::strcmp(pr.chemName, "AGE") == 0 && std::strcmp(pr.chemUnits, "hrs") == 0)
        out += "\n QUALITY             AGE\n QUALITY             CHEMICAL";
      else
        add(out, "\n QUALITY             %s %s", optionText(pr.chemName).c_str(), optionText(pr.chemUnits).c_str());
      break;
    case QUAL_TRACE: add(out, "\n QUALITY             TRACE %-31s", nodeId(pr, pr.traceNode)); break;
    case QUAL_AGE: out += "\n QUALITY             AGE"; break;
    default: out += "\n QUALITY             NONE"; break;
  }
  add(out, "\n DEMAND MULTIPLIER   %-.4f", pr.demandMultiplier);
  add(out, "\n EMITTER EXPONENT    %s", emitterExponentText(pr).c_str());
  add(out, "\n VISCOSITY           %-.6f", pr.viscosity * 90909.09090909091);       // ratio to 1.1e-5
  add(out, "\n DIFFUSIVITY         %-.6f", pr.diffusivity * 76923076.92307691);     // ratio to 1.3e-8
  add(out, "\n SPECIFIC GRAVITY    %-.6f", pr.specificGravity);
  add(out, "\n TRIALS              %s", countText(pr.trials).c_str());
  add(out, "\n ACCURACY            %-.8f", pr.accuracy);
  add(out, "\n TOLERANCE           %-.8f", pr.qualityTolerance * factor(pr, QUALITY));
  add(out, "\n CHECKFREQ           %s", countText(pr.checkFrequency).c_str());
  add(out, "\n MAXCHECK            %s", countText(pr.maxCheck).c_str());
  add(out, "\n DAMPLIMIT           %-.8f", pr.dampLimit);
  writeNewerOptions(pr, out);
}

// The report-selection lines of nodes or links: NONE, ALL, or five IDs a line.
template <typename Records>
void writeSelection(std::string& out, int mode, const char* key, const Records& records, int count) {
  if (mode == REPORT_NONE) {
    add(out, "\n %-20sNONE", key);
  } else if (mode == REPORT_ALL) {
    add(out, "\n %-20sALL", key);
  } else {
    int written = 0;
    for (int i = 1; i <= count; i++) {
      if (records[static_cast<size_t>(i)].reportFlag != 1) continue;
      if (written % 5 == 0) add(out, "\n %-20s", key);
      add(out, "%s ", records[static_cast<size_t>(i)].id);
      written++;
    }
  }
}

// The name under which the reader finds report field q, or null when none
// does: the reader takes the first field whose name begins the word, so a
// heading that an earlier one begins would land on that earlier field.
const char* reportFieldKey(const Project& pr, int q) {
  const char* name = pr.reportFields[static_cast<size_t>(q)].name;
  if (q == HEADLOSS) return "HEADL";  // its heading begins with the head's
  for (int i = 0; i < q; i++)
    if (matchKeyword(name, pr.reportFields[static_cast<size_t>(i)].name)) return nullptr;
  return name;
}

void writeReportSection(const Project& pr, std::string& out) {
  out += "\n\n[REPORT]";
  add(out, "\n PAGESIZE            %d", pr.pageSize);
  add(out, "\n STATUS              %s", reportWords[pr.statusReportLevel]);
  add(out, "\n SUMMARY             %s", reportWords[pr.summaryFlag]);
  add(out, "\n ENERGY              %s", reportWords[pr.energyReportFlag]);
  writeSelection(out, pr.nodeReportMode, "NODES", pr.nodes, pr.nodeCount);
  writeSelection(out, pr.linkReportMode, "LINKS", pr.links, pr.linkCount);
  for (int q = ELEVATION; q <= REACTRATE; q++) {
    const ReportFieldRecord& field = pr.reportFields[static_cast<size_t>(q)];
    const char* key = reportFieldKey(pr, q);
    if (key == nullptr) continue;
    if (!field.enabled) {
      add(out, "\n %-20sNO", key);
      continue;
    }
    add(out, "\n %-20sPRECISION %d", key, field.precision);
    if (field.belowLimit < 1.0e10) add(out, "\n %-20sBELOW %.6f", key, field.belowLimit);
    if (field.aboveLimit > -1.0e10) add(out, "\n %-20sABOVE %.6f", key, field.aboveLimit);
  }
}

bool isBlankLine(const char* line) {
  for (; *line != '\0'; ++line)
    if (*line != ' ' && *line != '\t' && *line != '\r' && *line != '\n') return false;
  return true;
}

// The rule table, once the host has edited it; each rule ends with a blank
// line, as the kept sections are copied.
void writeRules(const Project& pr, std::string& out) {
  if (pr.ruleCount == 0) return;
  out += "[RULES]\n";
  for (int r = 1; r <= pr.ruleCount; ++r) out += ruleText(pr, r) + "\n";
}

// The kept sections of the input file, as the reader saw them: each line
// up to a NUL byte in it or its 254th character, with its line end. The
// headers are found as the reader finds them. Blank lines that end the
// copy are dropped, so that copying a written file again gives the same
// text.
std::string keptSections(Project& pr) {
  std::string copy;
  std::FILE* in = pr.inputFile;
  if (in == nullptr) return copy;
  rewindInput(pr, in);
  std::string pendingBlanks;
  bool copying = false;
  char line[kLineSize];
  while (readInputLine(in, line) != 0) {
    std::string kept(line, strnlen(line, sizeof line));
    if (kept.empty() || kept.back() != '\n') kept += '\n';
    const int s = headerSection(pr, kept.c_str());
    if (s == S_END) break;
    if (s >= 0)
      copying = (s == S_RULES && !pr.edit.rulesEdited) || s == S_LABELS || s == S_BACKDROP || s == S_TAGS ||
                ((s == S_COORDINATES || s == S_VERTICES) && !pr.coordinatesEdited);
    if (!copying) continue;
    if (isBlankLine(kept.c_str())) {
      pendingBlanks += kept;
    } else {
      copy += pendingBlanks;
      pendingBlanks.clear();
      copy += kept;
    }
  }
  std::clearerr(in);
  return copy;
}

// A coordinate as the shortest text that reads back as the same double.
void appendCoordinate(std::string& out, double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  out += ' ';
  out.append(text, result.ptr);
}

// [COORDINATES] and [VERTICES] from the records, once the host has edited
// them (otherwise the input's own sections are copied).
void writeMapSections(Project& pr, std::string& out) {
  if (!pr.coordinatesEdited) return;
  out += "\n[COORDINATES]";
  for (int i = 1; i <= pr.nodeCount; ++i) {
    const NodeRecord& node = pr.nodes[i];
    if (std::isnan(node.x) || std::isnan(node.y)) continue;
    out += "\n";
    out += node.id;
    appendCoordinate(out, node.x);
    appendCoordinate(out, node.y);
  }
  out += "\n\n[VERTICES]";
  for (int k = 1; k <= pr.linkCount; ++k) {
    for (const Vertex& v : pr.links[k].vertices) {
      out += "\n";
      out += pr.links[k].id;
      appendCoordinate(out, v.x);
      appendCoordinate(out, v.y);
    }
  }
  out += "\n\n";
}

}  // namespace

int saveInputFile(Project& pr, const char* name) {
  if (name == nullptr || name[0] == '\0') return TK_ERR_SAVE_RESULTS;
  std::string out;
  writeTitle(pr, out);
  writeNodes(pr, out);
  writePipes(pr, out);
  writePumps(pr, out);
  writeValves(pr, out);
  writeDemands(pr, out);
  writeStatus(pr, out);
  writePatternsCurves(pr, out);
  writeControls(pr, out);
  writeQuality(pr, out);
  writeEnergy(pr, out);
  writeTimes(pr, out);
  writeOptions(pr, out);
  writeReportSection(pr, out);
  out += "\n";
  if (pr.edit.rulesEdited) writeRules(pr, out);
  writeMapSections(pr, out);
  // The copied sections are the input's own bytes, already in its encoding.
  if (hostUsesUtf8(pr)) out = gbkToUtf8(out.c_str());
  // Read before the file is created: it may be the input file itself.
  out += keptSections(pr);
  out += "\n[END]";

  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) return TK_ERR_SAVE_RESULTS;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  // A write that failed (a full disk) leaves no usable file.
  return ok ? 0 : TK_ERR_SAVE_RESULTS;
}

}  // namespace queltah
