// network_snapshot.h - everything a host can read about a network, keyed by
// element ID rather than index, so that two networks can be compared after
// edits that move indices, or after a save and reopen that orders the
// links and storage nodes by kind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"

namespace edit_test {

// Entry key -> values. Keys name the element and what refers to it by ID
// ("N J1 type 0", "L P1 J1 J2 type 1", "C 3 P1 T1"), so that a reference
// that follows the wrong element changes a key, not just a value.
using Snapshot = std::map<std::string, std::vector<double>>;

inline std::string nodeId(int i) {
  char id[TK_MAXID + 1] = {};
  if (TKgetnodeid(i, id) != 0) return "?";
  return id;
}

inline std::string linkId(int k) {
  char id[TK_MAXID + 1] = {};
  if (TKgetlinkid(k, id) != 0) return "?";
  return id;
}

// A query's value, or a marker for a query the element refuses.
inline double nodeQuery(int i, int code) {
  float v = 0.0f;
  const int rc = TKgetnodevalue(i, code, &v);
  return rc == 0 ? static_cast<double>(v) : -1000.0 - rc;
}

inline double linkQuery(int k, int code) {
  float v = 0.0f;
  const int rc = TKgetlinkvalue(k, code, &v);
  return rc == 0 ? static_cast<double>(v) : -1000.0 - rc;
}

// The input data of the network (no results).
inline Snapshot takeSnapshot() {
  Snapshot s;
  int nodes = 0, links = 0, controls = 0, curves = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  TKgetcount(TK_CONTROLCOUNT, &controls);
  TKgetcount(TK_CURVECOUNT, &curves);
  for (int i = 1; i <= nodes; ++i) {
    int type = -1;
    TKgetnodetype(i, &type);
    // Not the mixing zone's volume: TKsetnodevalue leaves it when a tank's
    // levels change, where a file read makes it the fraction of the new
    // maximum volume (the fraction itself is compared).
    std::vector<double> v;
    for (int code : {TK_ELEVATION, TK_BASEDEMAND, TK_EMITTER, TK_INITQUAL, TK_SOURCEQUAL,
                     TK_SOURCETYPE, TK_TANKLEVEL, TK_INITVOLUME, TK_MIXMODEL,
                     TK_TANKDIAM, TK_MINVOLUME, TK_MINLEVEL, TK_MAXLEVEL, TK_MIXFRACTION,
                     TK_TANK_KBULK})
      v.push_back(nodeQuery(i, code));
    // Patterns and curves by index: they are never renumbered.
    v.push_back(nodeQuery(i, TK_PATTERN));
    v.push_back(nodeQuery(i, TK_SOURCEPAT));
    v.push_back(nodeQuery(i, TK_VOLCURVE));
    s["N " + nodeId(i) + " type " + std::to_string(type)] = v;
  }
  for (int k = 1; k <= links; ++k) {
    int type = -1, from = 0, to = 0, curve = 0;
    TKgetlinktype(k, &type);
    TKgetlinknodes(k, &from, &to);
    std::vector<double> v;
    for (int code = TK_DIAMETER; code <= TK_KWALL; ++code) v.push_back(linkQuery(k, code));
    if (QTgetlinkcurve(k, &curve) == 0) v.push_back(curve);
    s["L " + linkId(k) + " " + nodeId(from) + " " + nodeId(to) + " type " + std::to_string(type)] = v;
  }
  for (int c = 1; c <= controls; ++c) {
    int type = 0, link = 0, node = 0;
    float setting = 0.0f, level = 0.0f;
    TKgetcontrol(c, &type, &link, &setting, &node, &level);
    char number[16];
    std::snprintf(number, sizeof number, "%06d", c);  // sorted as numbers
    s[std::string("C ") + number + " " + (link > 0 ? linkId(link) : "-") + " " + (node > 0 ? nodeId(node) : "-")] = {
        static_cast<double>(type), setting, level};
  }
  for (int c = 1; c <= curves; ++c) {
    char id[TK_MAXID + 1] = {};
    QTgetcurveid(c, id);
    int n = 0;
    QTgetcurvelen(c, &n);
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    int length = 0;
    if (n > 0) QTgetcurve(c, n, &length, x.data(), y.data());
    std::vector<double> v;
    for (int j = 0; j < n; ++j) v.insert(v.end(), {x[j], y[j]});
    s["K " + std::string(id)] = v;
  }
  int rules = 0;
  QTgetrulecount(&rules);
  for (int r = 1; r <= rules; ++r) {
    int length = 0;
    QTgetrule(r, nullptr, 0, &length);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    QTgetrule(r, &text[0], length + 1, &length);
    text.resize(static_cast<size_t>(length));
    s["R " + std::to_string(r) + " " + text] = {};
  }
  return s;
}

// The heads of every node by ID, solved for the first period. (Later
// periods are not compared: the times at which tanks fill move by a second
// with the last digits an input file keeps, and the solution with them.)
inline std::map<std::string, double> firstHeads() {
  std::map<std::string, double> h;
  int t = 0;
  if (TKopenH() != 0 || TKinitH(TK_NOSAVE) != 0 || TKrunH(&t) > 100) h["(failed)"] = 0.0;
  TKcloseH();
  int nodes = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  for (int i = 1; i <= nodes; ++i) h[nodeId(i)] = nodeQuery(i, TK_HEAD);
  return h;
}

// Equal keys, and values equal within the precision an input file keeps
// (four decimals, and the float of the query).
inline ::testing::AssertionResult sameNetwork(const Snapshot& expected, const Snapshot& actual) {
  for (const auto& [key, values] : expected) {
    auto it = actual.find(key);
    if (it == actual.end()) return ::testing::AssertionFailure() << "missing " << key;
    if (it->second.size() != values.size()) return ::testing::AssertionFailure() << "size of " << key;
    for (size_t j = 0; j < values.size(); ++j) {
      const double a = values[j], b = it->second[j];
      if (std::fabs(a - b) > 1e-4 + 1e-5 * std::fabs(a))
        return ::testing::AssertionFailure() << key << " value " << j << ": " << a << " vs " << b;
    }
  }
  for (const auto& entry : actual)
    if (expected.count(entry.first) == 0) return ::testing::AssertionFailure() << "extra " << entry.first;
  return ::testing::AssertionSuccess();
}

}  // namespace edit_test
