// snapshot.cpp - the open project read through the query functions.
#include "snapshot.h"

#include <cmath>
#include <cstdio>

#include "queltah.h"

namespace fuzzing {

namespace {

void addValue(Snapshot& s, int code, float v) {
  s.values.push_back(code == 0 ? static_cast<double>(v) : -1.0e30);
}

}  // namespace

Snapshot takeSnapshot() {
  Snapshot s;
  for (int code = TK_NODECOUNT; code <= TK_CONTROLCOUNT; ++code) {
    int n = 0;
    TKgetcount(code, &n);
    s.counts.push_back(n);
  }
  const int nodes = s.counts[TK_NODECOUNT], links = s.counts[TK_LINKCOUNT];
  const int patterns = s.counts[TK_PATCOUNT], controls = s.counts[TK_CONTROLCOUNT];
  char id[TK_MAXID + 1];
  for (int i = 1; i <= nodes; ++i) {
    id[0] = '\0';
    TKgetnodeid(i, id);
    s.ids.push_back(id);
    int type = 0;
    TKgetnodetype(i, &type);
    s.counts.push_back(type);
    // Input values only: the results (demand to quality) belong to a run.
    for (int code = TK_ELEVATION; code <= TK_TANK_KBULK; ++code) {
      if (code >= TK_DEMAND && code <= TK_QUALITY) continue;
      if (code == TK_SOURCEMASS) continue;
      float v = 0;
      addValue(s, TKgetnodevalue(i, code, &v), v);
    }
  }
  for (int k = 1; k <= links; ++k) {
    id[0] = '\0';
    TKgetlinkid(k, id);
    s.ids.push_back(id);
    int type = 0, from = 0, to = 0;
    TKgetlinktype(k, &type);
    TKgetlinknodes(k, &from, &to);
    s.counts.insert(s.counts.end(), {type, from, to});
    for (int code = TK_DIAMETER; code <= TK_KWALL; ++code) {
      float v = 0;
      addValue(s, TKgetlinkvalue(k, code, &v), v);
    }
  }
  for (int p = 1; p <= patterns; ++p) {
    id[0] = '\0';
    TKgetpatternid(p, id);
    s.ids.push_back(id);
    int length = 0;
    TKgetpatternlen(p, &length);
    s.counts.push_back(length);
    for (int j = 1; j <= length; ++j) {
      float v = 0;
      addValue(s, TKgetpatternvalue(p, j, &v), v);
    }
  }
  for (int c = 1; c <= controls; ++c) {
    int type = 0, link = 0, node = 0;
    float setting = 0, level = 0;
    int code = TKgetcontrol(c, &type, &link, &setting, &node, &level);
    s.counts.insert(s.counts.end(), {code, type, link, node});
    addValue(s, code, setting);
    addValue(s, code, level);
  }
  for (int code = TK_TRIALS; code <= TK_DEMANDMULT; ++code) {
    float v = 0;
    addValue(s, TKgetoption(code, &v), v);
  }
  for (int code = TK_DURATION; code <= TK_STATISTIC; ++code) {
    int v = 0;
    TKgettimeparam(code, &v);
    s.counts.push_back(v);
  }
  int units = 0, qual = 0, trace = 0;
  TKgetflowunits(&units);
  TKgetqualtype(&qual, &trace);
  s.counts.insert(s.counts.end(), {units, qual, trace});
  return s;
}

std::string compareSnapshots(const Snapshot& a, const Snapshot& b) {
  char text[160];
  if (a.counts.size() != b.counts.size() || a.ids.size() != b.ids.size() ||
      a.values.size() != b.values.size())
    return "the networks differ in size";
  for (size_t i = 0; i < a.counts.size(); ++i) {
    if (a.counts[i] == b.counts[i]) continue;
    std::snprintf(text, sizeof text, "integer %zu: %d became %d", i, a.counts[i], b.counts[i]);
    return text;
  }
  for (size_t i = 0; i < a.ids.size(); ++i)
    if (a.ids[i] != b.ids[i]) return "ID " + a.ids[i] + " became " + b.ids[i];
  for (size_t i = 0; i < a.values.size(); ++i) {
    const double x = a.values[i], y = b.values[i];
    // Numbers are written with four or more decimals and read back through
    // unit factors and floats.
    if (x == y || std::fabs(x - y) <= 1.0e-3 * std::fmax(1.0, std::fabs(x))) continue;
    std::snprintf(text, sizeof text, "value %zu: %.9g became %.9g", i, x, y);
    return text;
  }
  return "";
}

}  // namespace fuzzing
