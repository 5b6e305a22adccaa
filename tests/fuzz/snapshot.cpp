// snapshot.cpp - the open project read through the query functions.
#include "snapshot.h"

#include "queltah_projects.h"

#include <cmath>
#include <cstdio>

#include "queltah.h"

namespace fuzzing {

namespace {

// A value the query refuses stands as a marker no real value has.
double valueOr(int code, float v) { return code == 0 ? static_cast<double>(v) : -1.0e30; }

// The buffer starts as an empty string and has one byte beyond TK_MAXID for the terminator. The
// query's return code is not looked at.
std::string nodeId(int i) {
  char id[TK_MAXID + 1] = "";
  TKgetnodeid(i, id);
  return id;
}

std::string linkId(int k) {
  char id[TK_MAXID + 1] = "";
  TKgetlinkid(k, id);
  return id;
}

// Numbers are written with four or more decimals and read back through
// unit factors and floats.
bool near(double x, double y) { return x == y || std::fabs(x - y) <= 1.0e-3 * std::fmax(1.0, std::fabs(x)); }

// Compares by position and returns a text for the first pair that is not near, or an empty string
// when there is none. A NaN counts as a difference even against another NaN.
std::string differingValues(const char* what, const std::string& key, const std::vector<double>& a,
                            const std::vector<double>& b) {
  // Checked before the loop, which indexes b by the length of a.
  if (a.size() != b.size()) return std::string(what) + " " + key + " changed shape";
  for (size_t i = 0; i < a.size(); ++i) {
    // The tolerance is taken from the first value, with a floor of 0.001: 200 against 200.15
    // passes (0.15 within 0.2), 0.5 against 0.502 does not.
    if (near(a[i], b[i])) continue;
    char text[160];
    // A long ID is cut at the buffer's size rather than written past it.
    std::snprintf(text, sizeof text, "%s %s value %zu: %.9g became %.9g", what, key.c_str(), i, a[i], b[i]);
    return text;
  }
  return "";
}

}  // namespace

// Reads whichever project is open, so it has to run before TKclose. counts, texts and values carry
// no keys: compareSnapshots matches them by position, so the order of the pushes here is part of
// the format.
Snapshot takeSnapshot() {
  Snapshot s;
  // These must stay the first pushes, and TK_NODECOUNT must be 0, because the totals below are
  // looked up in counts by their code.
  for (int code = TK_NODECOUNT; code <= TK_CONTROLCOUNT; ++code) {
    int n = 0;
    TKgetcount(code, &n);
    s.counts.push_back(n);
  }
  const int nodes = s.counts[TK_NODECOUNT], links = s.counts[TK_LINKCOUNT];
  const int patterns = s.counts[TK_PATCOUNT], controls = s.counts[TK_CONTROLCOUNT];
  for (int i = 1; i <= nodes; ++i) {
    int type = 0;
    TKgetnodetype(i, &type);
    std::vector<double>& v = s.nodes[nodeId(i)];
    v.push_back(type);
    // Input values only: the results (demand to quality) belong to a run.
    for (int code = TK_ELEVATION; code <= TK_TANK_KBULK; ++code) {
      if ((code >= TK_DEMAND && code <= TK_QUALITY) || code == TK_SOURCEMASS) continue;
      float x = 0;
      v.push_back(valueOr(TKgetnodevalue(i, code, &x), x));
    }
  }
  for (int k = 1; k <= links; ++k) {
    int type = 0, from = 0, to = 0;
    TKgetlinktype(k, &type);
    TKgetlinknodes(k, &from, &to);
    const std::string id = linkId(k);
    // The end indices are turned into IDs, since a save can renumber nodes. The order is kept, so
    // a link with its ends swapped counts as changed.
    s.linkEnds[id] = nodeId(from) + " " + nodeId(to);
    std::vector<double>& v = s.links[id];
    v.push_back(type);
    for (int code = TK_DIAMETER; code <= TK_KWALL; ++code) {
      float x = 0;
      v.push_back(valueOr(TKgetlinkvalue(k, code, &x), x));
    }
  }
  for (int p = 1; p <= patterns; ++p) {
    char id[TK_MAXID + 1] = "";
    TKgetpatternid(p, id);
    s.texts.push_back(id);
    int length = 0;
    TKgetpatternlen(p, &length);
    s.counts.push_back(length);
    for (int j = 1; j <= length; ++j) {
      float x = 0;
      s.values.push_back(valueOr(TKgetpatternvalue(p, j, &x), x));
    }
  }
  for (int c = 1; c <= controls; ++c) {
    int type = 0, link = 0, node = 0;
    float setting = 0, level = 0;
    // The return code is stored too, so a control refused in one project and read in the other
    // shows up as a difference in counts.
    const int code = TKgetcontrol(c, &type, &link, &setting, &node, &level);
    s.counts.insert(s.counts.end(), {code, type});
    // An index of 0 becomes an empty name: a control on link P1 without a node gives "P1 " with
    // the space kept.
    s.texts.push_back((link > 0 ? linkId(link) : "") + " " + (node > 0 ? nodeId(node) : ""));
    s.values.push_back(valueOr(code, setting));
    s.values.push_back(valueOr(code, level));
  }
  for (int code = TK_TRIALS; code <= TK_DEMANDMULT; ++code) {
    float x = 0;
    s.values.push_back(valueOr(TKgetoption(code, &x), x));
  }
  for (int code = TK_DURATION; code <= TK_STATISTIC; ++code) {
    int t = 0;
    TKgettimeparam(code, &t);
    s.counts.push_back(t);
  }
  // Curves and rules, which the host may have edited.
  for (int c = 1; c <= s.counts[TK_CURVECOUNT]; ++c) {
    char id[TK_MAXID + 1] = "";
    QTgetcurveid(c, id);
    s.texts.push_back(id);
    int length = 0;
    QTgetcurvelen(c, &length);
    // The spare element gives an empty curve real pointers to pass, as data() of an empty vector
    // may be null.
    std::vector<float> x(static_cast<size_t>(length) + 1), y(static_cast<size_t>(length) + 1);
    QTgetcurve(c, length, &length, x.data(), y.data());
    s.counts.push_back(length);
    for (int j = 0; j < length; ++j) s.values.insert(s.values.end(), {x[j], y[j]});
  }
  for (int k = 1; k <= links; ++k) {
    int curve = 0;
    // Appended only when the query succeeds, so a link that has this entry in just one snapshot is
    // reported as "changed shape".
    if (QTgetlinkcurve(k, &curve) == 0) s.links[linkId(k)].push_back(curve);
  }
  int rules = 0;
  QTgetrulecount(&rules);
  s.counts.push_back(rules);
  for (int r = 1; r <= rules; ++r) {
    int length = 0;
    // The first call, without a buffer, only asks for the length. The second gets one byte more
    // for the terminator, which the resize then drops: a rule of 40 characters is read into 41
    // bytes and kept as 40.
    QTgetrule(r, nullptr, 0, &length);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    QTgetrule(r, &text[0], length + 1, &length);
    text.resize(static_cast<size_t>(length));
    s.texts.push_back(text);
  }
  int units = 0, quality = 0, trace = 0;
  TKgetflowunits(&units);
  TKgetqualtype(&quality, &trace);
  s.counts.insert(s.counts.end(), {units, quality});
  // The trace node is kept by ID, as its index may change in a save.
  s.texts.push_back(trace > 0 ? nodeId(trace) : "");
  return s;
}

std::string compareSnapshots(const Snapshot& a, const Snapshot& b) {
  char text[160];
  // The totals come first because one node or pattern more also changes the container sizes, and
  // this names the total that changed instead of the general size message below.
  for (size_t i = 0; i <= TK_CONTROLCOUNT && i < a.counts.size() && i < b.counts.size(); ++i) {
    if (a.counts[i] == b.counts[i]) continue;
    std::snprintf(text, sizeof text, "count %zu: %d became %d", i, a.counts[i], b.counts[i]);
    return text;
  }
  // Equal sizes keep the positional loops below within b. They also let the maps be searched one
  // way only: with as many keys on both sides, an ID found only in b means that one of a's is
  // missing there.
  if (a.counts.size() != b.counts.size() || a.texts.size() != b.texts.size() ||
      a.values.size() != b.values.size() || a.nodes.size() != b.nodes.size() || a.links.size() != b.links.size() ||
      a.linkEnds.size() != b.linkEnds.size())
    return "the networks differ in size";
  // Starts again at 0, though the totals already agree, so that the number in the message is the
  // position in counts. Pattern and curve lengths, control types, time parameters and units are
  // compared here, exactly.
  for (size_t i = 0; i < a.counts.size(); ++i) {
    if (a.counts[i] == b.counts[i]) continue;
    std::snprintf(text, sizeof text, "integer %zu: %d became %d", i, a.counts[i], b.counts[i]);
    return text;
  }
  for (size_t i = 0; i < a.texts.size(); ++i)
    if (a.texts[i] != b.texts[i]) return "\"" + a.texts[i] + "\" became \"" + b.texts[i] + "\"";
  for (const auto& [id, values] : a.nodes) {
    auto other = b.nodes.find(id);
    if (other == b.nodes.end()) return "node " + id + " is gone";
    std::string d = differingValues("node", id, values, other->second);
    if (!d.empty()) return d;
  }
  for (const auto& [id, ends] : a.linkEnds) {
    auto other = b.linkEnds.find(id);
    if (other == b.linkEnds.end()) return "link " + id + " is gone";
    if (other->second != ends) return "link " + id + " from " + ends + " became from " + other->second;
  }
  for (const auto& [id, values] : a.links) {
    auto other = b.links.find(id);
    if (other == b.links.end()) return "link " + id + " is gone";
    std::string d = differingValues("link", id, values, other->second);
    if (!d.empty()) return d;
  }
  // The sizes are known to be equal by now, so only a value can differ. Its number in the message
  // counts from 0 through patterns, controls, options and curve points, in the order takeSnapshot
  // pushed them.
  return differingValues("network", "", a.values, b.values);
}

}  // namespace fuzzing
