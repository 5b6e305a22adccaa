// data_sections.cpp - parsers of the sections that add data to the elements
// read before them or set network-wide values ([TITLE], [PATTERNS], [CURVES],
// [DEMANDS], [SOURCES], [EMITTERS], [QUALITY], [STATUS], [ENERGY],
// [REACTIONS], [MIXING]), and the copying of the collected patterns and
// curves into their tables after the last line.
#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

char* token(Project& pr, int i) { return pr.reader.tokens[static_cast<size_t>(i)]; }

bool isNumber(const char* text, double* value) { return text != nullptr && parseNumber(text, value) == 1; }

// A range of elements given by a low and a high ID: numeric when both IDs
// read as integers above 0, otherwise byte-wise string order.
struct IdRange {
  const char* low;
  const char* high;
  bool numeric;
  int lowValue;
  int highValue;

  IdRange(const char* lo, const char* hi)
      : low(lo), high(hi), lowValue(leadingInteger(lo)), highValue(leadingInteger(hi)) {
    numeric = lowValue > 0 && highValue > 0;
  }

  bool holds(const char* id) const {
    if (numeric) {
      int v = leadingInteger(id);
      return v >= lowValue && v <= highValue;
    }
    return std::strcmp(id, low) >= 0 && std::strcmp(id, high) <= 0;
  }
};

// The entry of a parse list with exactly this ID, the last one used first.
ParseListEntry* findListEntry(ParseList& list, ParseListEntry* last, const char* id) {
  if (last != nullptr && std::strcmp(last->id, id) == 0) return last;
  return list.find(id);
}

int findEntry(const ParseList& list, const char* id) {
  if (id == nullptr) return -1;
  const ParseListEntry* entry = list.find(id);
  return entry != nullptr ? entry->index : -1;
}

// While the file is read, storage nodes sit after all the junctions the file
// holds (maxJunctions), whatever number of junctions has been read so far:
// their storage records are found from that fixed start, and a range visits
// the junctions read and the storage nodes read, in index order.
TankRecord* storageRecord(Project& pr, int node) {
  int i = node - pr.maxJunctions;
  if (node <= pr.junctionCount || i < 1 || i > pr.tankCount) return nullptr;
  return &pr.tanks[static_cast<size_t>(i)];
}

template <class Visit>
void forEachNode(Project& pr, bool junctions, Visit visit) {
  if (junctions)
    for (int j = 1; j <= pr.junctionCount; j++) visit(j);
  for (int i = 1; i <= pr.tankCount; i++) visit(pr.maxJunctions + i);
}

void writeCurveError(Project& pr, const char* id) {
  std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, "输入错误 230: 曲线 %s 没有逐渐增加的x值。", id);
  writeLine(pr, pr.messageBuffer);
  noteInputError(pr, TK_ERR_CURVE_X, "CURVES", 0, nullptr, pr.messageBuffer);
}

}  // namespace

// Index of the parse-list entry whose ID equals `id` exactly, -1 when none.
// The whole token is compared, so an ID longer than the stored 31 characters
// finds nothing.
int findPatternEntry(const Project& pr, const char* id) { return findEntry(pr.patternParseList, id); }
int findCurveEntry(const Project& pr, const char* id) { return findEntry(pr.curveParseList, id); }

// ---------------------------------------------------------------- [TITLE]

int parseTitleLine(Project& pr, const char* line) {
  ReaderState& rd = pr.reader;
  if (rd.titleLineCount >= 3 || line == nullptr) return 0;
  char* title = pr.title[rd.titleLineCount];
  // The line is kept as read, its line end turned into one blank. A line end
  // is a line feed, or carriage return and line feed in files written on
  // Windows, so that such a title prints the same.
  // A carriage return ends the text too where a NUL hides the line feed
  // after it: kept, it would be read as the line end once saved.
  size_t len = std::strlen(line);
  bool hasEnd = len > 0 && line[len - 1] == '\n';
  size_t text = hasEnd ? len - 1 : len;
  if (text > 0 && line[text - 1] == '\r') {
    --text;
    hasEnd = true;
  }
  size_t n = text < kTitleSize - 1 ? text : kTitleSize - 1;
  std::memcpy(title, line, n);
  if (hasEnd && n < kTitleSize - 1) title[n++] = ' ';
  title[n] = 0;
  rd.titleLineCount++;
  return 0;
}

// ---------------------------------------------------------------- [PATTERNS]

int parsePatternLine(Project& pr) {
  ReaderState& rd = pr.reader;
  int n = rd.tokenCount;
  if (n < 2) return TK_ERR_SYNTAX;
  // An empty ID ("") would name pattern 0, the constant pattern.
  if (token(pr, 0)[0] == '\0') return TK_ERR_UNDEF_PATTERN;
  ParseListEntry* entry = findListEntry(pr.patternParseList, rd.lastPatternEntry, token(pr, 0));
  if (entry == nullptr) return TK_ERR_UNDEF_PATTERN;
  for (int i = 1; i < n; i++) {
    double y;
    if (!isNumber(token(pr, i), &y)) return TK_ERR_ILLEGAL_VALUE;
    try {
      entry->values.push_front(y);
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;
    }
  }
  if (entry->index >= 0 && static_cast<size_t>(entry->index) < pr.patterns.size())
    pr.patterns[entry->index].length += n - 1;
  rd.lastPatternEntry = entry;
  return 0;
}

// ---------------------------------------------------------------- [CURVES]

int parseCurveLine(Project& pr) {
  ReaderState& rd = pr.reader;
  if (rd.tokenCount < 3) return TK_ERR_SYNTAX;
  ParseListEntry* entry = findListEntry(pr.curveParseList, rd.lastCurveEntry, token(pr, 0));
  if (entry == nullptr) return TK_ERR_UNDEF_CURVE;
  double x, y;
  if (!isNumber(token(pr, 1), &x) || !isNumber(token(pr, 2), &y)) return TK_ERR_ILLEGAL_VALUE;
  try {
    entry->values.push_front(x);
    entry->yValues.push_front(y);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  if (entry->index >= 0 && static_cast<size_t>(entry->index) < pr.curves.size())
    pr.curves[entry->index].pointCount += 1;
  rd.lastCurveEntry = entry;
  return 0;
}

// ---------------------------------------------------------------- tables

int buildPatternTables(Project& pr) {
  for (const ParseListEntry& entry : pr.patternParseList) {
    if (std::strcmp(entry.id, pr.defaultPatternId) == 0) pr.defaultPattern = entry.index;
    if (entry.index < 0 || entry.index > pr.maxPatterns ||
        static_cast<size_t>(entry.index) >= pr.patterns.size())
      continue;
    PatternRecord& pattern = pr.patterns[entry.index];
    std::memcpy(pattern.id, entry.id, sizeof pattern.id);
    pattern.id[kMaxIdLength] = 0;
    if (pattern.length <= 0) pattern.length = 1;
    try {
      pattern.factors.assign(static_cast<size_t>(pattern.length), 0.0);
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;
    }
    if (entry.values.empty()) {
      pattern.factors[0] = 1.0;
      continue;
    }
    // The list holds the multipliers newest first: fill from the end.
    int pos = pattern.length - 1;
    for (double v : entry.values) {
      if (pos < 0) break;
      pattern.factors[static_cast<size_t>(pos--)] = v;
    }
  }
  return 0;
}

int buildCurveTables(Project& pr) {
  for (const ParseListEntry& entry : pr.curveParseList) {
    if (entry.index < 1 || entry.index > pr.maxCurves || static_cast<size_t>(entry.index) >= pr.curves.size())
      continue;
    CurveRecord& curve = pr.curves[entry.index];
    std::memcpy(curve.id, entry.id, sizeof curve.id);
    curve.id[kMaxIdLength] = 0;
    if (curve.pointCount <= 0) {
      writeCurveError(pr, curve.id);
      return TK_ERR_INPUT;
    }
    try {
      curve.x.assign(static_cast<size_t>(curve.pointCount), 0.0);
      curve.y.assign(static_cast<size_t>(curve.pointCount), 0.0);
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;
    }
    // Newest point first: fill from the end, each x strictly below the one
    // placed after it.
    int pos = curve.pointCount - 1;
    double nextX = 1.0e10;
    auto xi = entry.values.begin();
    auto yi = entry.yValues.begin();
    for (; pos >= 0 && xi != entry.values.end() && yi != entry.yValues.end(); ++xi, ++yi, --pos) {
      if (!(*xi < nextX)) {
        writeCurveError(pr, curve.id);
        return TK_ERR_INPUT;
      }
      curve.x[static_cast<size_t>(pos)] = *xi;
      curve.y[static_cast<size_t>(pos)] = *yi;
      nextX = *xi;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- [DEMANDS]

int parseDemandLine(Project& pr) {
  int n = pr.reader.tokenCount;
  if (n < 2) return TK_ERR_SYNTAX;
  double demand;
  if (!isNumber(token(pr, 1), &demand)) return TK_ERR_ILLEGAL_VALUE;
  // Any first field beginning with these letters is the global multiplier.
  if (matchKeyword(token(pr, 0), "MULT")) {
    if (demand <= 0.0) return TK_ERR_ILLEGAL_VALUE;
    pr.demandMultiplier = demand;
    return 0;
  }
  int j = findNode(pr, token(pr, 0));
  if (j == 0 || j > pr.junctionCount) return TK_ERR_DATA_UNDEF_NODE;
  int pattern = 0;
  if (n >= 3) {
    pattern = findPatternEntry(pr, token(pr, 2));
    if (pattern < 0) return TK_ERR_UNDEF_PATTERN;
  }
  NodeRecord& node = pr.nodes[j];
  // The first [DEMANDS] line replaces the category of the [JUNCTIONS] line.
  if (!node.demands.empty() && pr.nodeDemand[j] != kMissing) {
    node.demands.front().baseDemand = demand;
    node.demands.front().pattern = pattern;
    pr.nodeDemand[j] = kMissing;
    return 0;
  }
  try {
    DemandEntry entry;
    entry.baseDemand = demand;
    entry.pattern = pattern;
    node.demands.push_front(entry);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

// ---------------------------------------------------------------- [SOURCES]

int parseSourceLine(Project& pr) {
  static const char* const sourceWords[] = {"CONCEN", "MASS", "SETPOINT", "FLOWPACED", nullptr};
  int n = pr.reader.tokenCount;
  if (n < 2) return TK_ERR_SYNTAX;
  int j = findNode(pr, token(pr, 0));
  if (j == 0) return TK_ERR_UNDEF_NODE;
  int type = findKeyword(token(pr, 1), sourceWords);
  int i = 2;  // field of the strength
  if (type < 0) {
    type = CONCEN;
    i = 1;
  }
  // A type word without a strength after it.
  if (i >= n) return TK_ERR_SYNTAX;
  double strength;
  if (!isNumber(token(pr, i), &strength)) return TK_ERR_ILLEGAL_VALUE;
  int pattern = 0;
  if (i + 1 < n) {
    const char* p = token(pr, i + 1);
    if (p[0] != 0 && std::strcmp(p, "*") != 0) {
      pattern = findPatternEntry(pr, p);
      if (pattern < 0) return TK_ERR_UNDEF_PATTERN;
    }
  }
  try {
    auto source = std::make_unique<SourceRecord>();
    source->strength = strength;
    source->pattern = pattern;
    source->type = static_cast<uint8_t>(type);
    pr.nodes[j].source = std::move(source);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

// ---------------------------------------------------------------- [EMITTERS]

int parseEmitterLine(Project& pr) {
  if (pr.reader.tokenCount < 2) return TK_ERR_SYNTAX;
  int j = findNode(pr, token(pr, 0));
  if (j == 0) return TK_ERR_UNDEF_NODE;
  if (j > pr.junctionCount) return TK_ERR_NODE_VALUE;
  double k;
  if (!isNumber(token(pr, 1), &k) || k < 0.0) return TK_ERR_ILLEGAL_VALUE;
  pr.nodes[j].emitterCoeff = k;
  return 0;
}

// ---------------------------------------------------------------- [QUALITY]

int parseQualityLine(Project& pr) {
  int n = pr.reader.tokenCount;
  if (pr.nodeCount == 0) return TK_ERR_DATA_UNDEF_NODE;
  if (n < 2) return 0;
  double c;
  if (n == 2) {
    int j = findNode(pr, token(pr, 0));
    if (j == 0) return 0;
    if (!isNumber(token(pr, 1), &c)) return TK_ERR_NODE_VALUE;
    pr.nodes[j].initQuality = c;
    return 0;
  }
  if (!isNumber(token(pr, 2), &c)) return TK_ERR_NODE_VALUE;
  IdRange range(token(pr, 0), token(pr, 1));
  forEachNode(pr, true, [&](int j) {
    if (range.holds(pr.nodes[j].id)) pr.nodes[j].initQuality = c;
  });
  return 0;
}

// ---------------------------------------------------------------- [STATUS]

void applyLinkStatus(Project& pr, int link, int status, double value) {
  if (link < 1 || link > pr.linkCount) return;
  LinkRecord& k = pr.links[link];
  switch (k.type) {
    case CV:
      break;
    case PIPE:
    case GPV:
      if (status == OPEN || status == CLOSED) k.initStatus = static_cast<uint8_t>(status);
      break;
    case PUMP:
      if (status == ACTIVE) {
        k.roughness = value;
        k.initStatus = value == 0.0 ? CLOSED : OPEN;
      } else if (status == OPEN) {
        k.roughness = 1.0;
        k.initStatus = OPEN;
      } else if (status == CLOSED) {
        k.initStatus = CLOSED;
      }
      break;
    default:  // PRV, PSV, PBV, FCV, TCV
      k.initStatus = static_cast<uint8_t>(status);
      // Fixed open or closed: no setting; a number makes it active.
      k.roughness = (status == OPEN || status == CLOSED) ? kMissing : value;
      break;
  }
}

int parseStatusLine(Project& pr) {
  int n = pr.reader.tokenCount;
  if (pr.linkCount == 0) return TK_ERR_DATA_UNDEF_LINK;
  if (n < 2) return TK_ERR_SYNTAX;
  const char* last = token(pr, n - 1);
  int status;
  double value = kMissing;
  if (matchKeyword(last, "OPEN")) {
    status = OPEN;
  } else if (matchKeyword(last, "CLOSED")) {
    status = CLOSED;
  } else {
    if (!isNumber(last, &value)) return TK_ERR_LINK_VALUE;
    if (value < 0.0) return TK_ERR_LINK_VALUE;
    status = ACTIVE;
  }
  if (n == 2) {
    int j = findLink(pr, token(pr, 0));
    if (j == 0) return 0;
    if (pr.links[j].type == CV) return TK_ERR_LINK_VALUE;
    if (pr.links[j].type == GPV && status == ACTIVE) return TK_ERR_LINK_VALUE;
    applyLinkStatus(pr, j, status, value);
    return 0;
  }
  IdRange range(token(pr, 0), token(pr, 1));
  for (int j = 1; j <= pr.linkCount; j++)
    if (range.holds(pr.links[j].id)) applyLinkStatus(pr, j, status, value);
  return 0;
}

// ---------------------------------------------------------------- [ENERGY]

int parseEnergyLine(Project& pr) {
  int n = pr.reader.tokenCount;
  if (n < 3) return TK_ERR_SYNTAX;
  const char* f0 = token(pr, 0);
  double value;
  if (matchKeyword(f0, "DEMAN")) {
    if (!isNumber(token(pr, 2), &value)) return TK_ERR_OPTION_VALUE;
    pr.demandCharge = value;
    return 0;
  }
  int pump = 0;  // 0: the line sets global values
  if (matchKeyword(f0, "GLOB")) {
    pump = 0;
  } else if (matchKeyword(f0, "Pump")) {
    if (n < 4) return TK_ERR_SYNTAX;
    int k = findLink(pr, token(pr, 1));
    if (k == 0 || pr.links[k].type != PUMP) return TK_ERR_UNDEF_PUMP;
    pump = pumpIndexOf(pr.links[k]);
    if (pump < 1 || pump > pr.pumpCount) return TK_ERR_UNDEF_PUMP;
  } else {
    return TK_ERR_SYNTAX;
  }
  const char* keyword = token(pr, n - 2);
  const char* text = token(pr, n - 1);
  int bad = pump ? TK_ERR_PUMP_DATA : TK_ERR_OPTION_VALUE;
  if (matchKeyword(keyword, "PRICE")) {
    if (!isNumber(text, &value)) return bad;
    if (pump) pr.pumps[pump].energyPrice = value;
    else pr.globalPrice = value;
  } else if (matchKeyword(keyword, "PATT")) {
    int p = findPatternEntry(pr, text);
    if (p < 0) return bad;
    if (pump) pr.pumps[pump].pricePattern = p;
    else pr.globalPricePattern = p;
  } else if (matchKeyword(keyword, "EFFI")) {
    if (pump) {
      int c = findCurveEntry(pr, text);
      if (c < 0) return TK_ERR_PUMP_DATA;
      pr.pumps[pump].efficCurve = c;
    } else {
      if (!isNumber(text, &value) || value <= 0.0) return TK_ERR_OPTION_VALUE;
      pr.globalEfficiency = value;
    }
  } else {
    return TK_ERR_SYNTAX;
  }
  return 0;
}

// ---------------------------------------------------------------- [REACTIONS]

namespace {

// BULK, WALL and TANK lines for single elements or ranges of them.
int parseReactionElements(Project& pr, int kind) {
  enum { BULK, WALL, TANK };
  int n = pr.reader.tokenCount;
  double value;
  if (!isNumber(token(pr, n - 1), &value)) return kind == TANK ? TK_ERR_NODE_VALUE : TK_ERR_LINK_VALUE;
  if (kind == TANK) {
    if (n == 3) {
      if (TankRecord* tank = storageRecord(pr, findNode(pr, token(pr, 1)))) tank->bulkCoeff = value;
      return 0;
    }
    IdRange range(token(pr, 1), token(pr, 2));
    forEachNode(pr, false, [&](int j) {
      if (range.holds(pr.nodes[j].id)) storageRecord(pr, j)->bulkCoeff = value;
    });
    return 0;
  }
  if (pr.linkCount == 0) return 0;
  auto set = [&](int j) {
    if (kind == BULK) pr.links[j].bulkCoeff = value;
    else pr.links[j].wallCoeff = value;
  };
  if (n == 3) {
    int j = findLink(pr, token(pr, 1));
    if (j != 0) set(j);
    return 0;
  }
  IdRange range(token(pr, 1), token(pr, 2));
  for (int j = 1; j <= pr.linkCount; j++)
    if (range.holds(pr.links[j].id)) set(j);
  return 0;
}

}  // namespace

int parseReactionLine(Project& pr) {
  int n = pr.reader.tokenCount;
  if (n < 3) return 0;
  const char* f0 = token(pr, 0);
  const char* f1 = token(pr, 1);
  double value;
  bool haveValue = isNumber(token(pr, n - 1), &value);
  if (matchKeyword(f0, "ORDER")) {
    if (!haveValue) return TK_ERR_OPTION_VALUE;
    if (matchKeyword(f1, "BULK")) pr.bulkOrder = value;
    else if (matchKeyword(f1, "Tank")) pr.tankOrder = value;
    else if (matchKeyword(f1, "WALL")) {
      if (value != 0.0 && value != 1.0) return TK_ERR_OPTION_VALUE;
      pr.wallOrder = value;
    } else {
      return TK_ERR_OPTION_VALUE;
    }
    return 0;
  }
  if (matchKeyword(f0, "ROUG")) {
    if (!haveValue) return TK_ERR_OPTION_VALUE;
    pr.roughnessCorrelation = value;
    return 0;
  }
  if (matchKeyword(f0, "LIMIT")) {
    if (!haveValue) return TK_ERR_OPTION_VALUE;
    pr.limitingConc = value;
    return 0;
  }
  if (matchKeyword(f0, "GLOB")) {
    if (!haveValue) return TK_ERR_OPTION_VALUE;
    if (matchKeyword(f1, "BULK")) pr.globalBulkCoeff = value;
    else if (matchKeyword(f1, "WALL")) pr.globalWallCoeff = value;
    else return TK_ERR_SYNTAX;
    return 0;
  }
  int kind;
  if (matchKeyword(f0, "BULK")) kind = 0;
  else if (matchKeyword(f0, "WALL")) kind = 1;
  else if (matchKeyword(f0, "Tank")) kind = 2;
  else return TK_ERR_SYNTAX;
  int code = parseReactionElements(pr, kind);
  // The message names the element (field 1), not the keyword.
  if (code != 0) pr.reader.tokens[0] = pr.reader.tokens[1];
  return code;
}

// ---------------------------------------------------------------- [MIXING]

int parseMixingLine(Project& pr) {
  static const char* const mixWords[] = {"MIXED", "2COMP", "FIFO", "LIFO", nullptr};
  int n = pr.reader.tokenCount;
  if (pr.nodeCount == 0) return TK_ERR_DATA_UNDEF_NODE;
  if (n < 2) return 0;
  TankRecord* tank = storageRecord(pr, findNode(pr, token(pr, 0)));
  if (tank == nullptr) return 0;
  int model = findKeyword(token(pr, 1), mixWords);
  if (model < 0) return TK_ERR_SYNTAX;
  double fraction = 1.0;
  if (model == MIX_2COMP && n == 3) {
    if (!isNumber(token(pr, 2), &fraction)) return TK_ERR_NODE_VALUE;
    if (fraction == 0.0) fraction = 1.0;
  }
  // A reservoir (no diameter) keeps its complete mixing.
  if (tank->area != 0.0) {
    tank->mixModel = static_cast<uint8_t>(model);
    tank->mixZoneVolume = fraction;
  }
  return 0;
}

}  // namespace queltah
