// toolkit_fixture.h - the networks the toolkit tests open, and helpers to
// look elements up by ID and to take a fingerprint of everything a host can
// read, so that a refused call can be shown to have changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace toolkit_test {

// Unit choices a network can be opened with. Each variant exercises other
// unit factors: US flows and psi, metric flows with metres of pressure and
// Darcy-Weisbach roughness in millimetres, metric with kPa and Chezy-Manning.
struct Units {
  const char* name;
  const char* flow;
  const char* pressure;
  const char* headloss;
};

inline void PrintTo(const Units& u, std::ostream* os) { *os << u.name; }
inline std::string unitsName(const ::testing::TestParamInfo<Units>& info) { return info.param.name; }

inline const std::vector<Units>& unitVariants() {
  static const std::vector<Units> variants = {
      {"GpmPsiHW", "GPM", "PSI", "H-W"},
      {"LpsMetersDW", "LPS", "METERS", "D-W"},
      {"CmhKpaCM", "CMH", "KPA", "C-M"},
  };
  return variants;
}

// Every kind of node, link, valve and control. It only has to open: the
// tests of queries and modifications do not solve it.
inline std::string fixtureNetwork(const Units& u) {
  std::string text =
      "[TITLE]\n"
      "Toolkit fixture\n"
      "[JUNCTIONS]\n"
      "J1 100 10 P1\n"
      "J2 95 5\n"
      "J3 90 0\n"
      "J4 92 8 P2\n"
      "J5 90 2\n"
      "J6 88 3\n"
      "J7 85 1\n"
      "J8 85 1\n"
      "J9 84 1\n"
      "J10 83 1\n"
      "J11 82 1\n"
      "J12 81 1\n"
      "[RESERVOIRS]\n"
      "R1 200\n"
      "R2 180 P1\n"
      "[TANKS]\n"
      ";ID elev init min max diam minvol curve\n"
      "T1 150 10 2 20 30\n"
      "T2 140 5 1 15 20 0 VC1\n"
      "[PIPES]\n"
      "P1 R1 J1 1000 12 100\n"
      "P2 J1 J2 500 10 110 0.5\n"
      "P3 J2 J3 500 8 120 CV\n"
      "P4 J3 T1 300 10 100\n"
      "P5 J2 T2 400 8 100\n"
      "P6 J3 J4 200 8 100\n"
      "P7 J6 J7 200 8 100\n"
      "P8 J8 J9 200 8 100\n"
      "P9 J10 J11 200 8 100\n"
      "P10 J12 J1 200 8 100 CLOSED\n"
      "P11 J5 J1 200 8 100\n"
      "[PUMPS]\n"
      "PU1 R2 J5 HEAD C1\n"
      "[VALVES]\n"
      "V1 J4 J6 6 PRV 30\n"
      "V2 J7 J8 6 PSV 20\n"
      "V3 J9 J10 6 PBV 5\n"
      "V4 J11 J12 6 FCV 50\n"
      "V5 J3 J9 6 TCV 2 0.4\n"
      "V6 J2 J6 6 GPV C2\n"
      "[DEMANDS]\n"
      "J2 6 P2\n"
      "J2 4\n"
      "[EMITTERS]\n"
      "J3 0.5\n"
      "[SOURCES]\n"
      "J1 CONCEN 1.5 P1\n"
      "[QUALITY]\n"
      "J1 0.5\n"
      "T1 1.5\n"
      "[MIXING]\n"
      "T1 2COMP 0.25\n"
      "[REACTIONS]\n"
      "TANK T1 -0.75\n"
      "BULK P2 -0.5\n"
      "WALL P2 -0.25\n"
      "[PATTERNS]\n"
      "P1 1.0 1.2 0.8\n"
      "P2 0.5 1.5\n"
      "[CURVES]\n"
      "C1 100 50\n"
      "C2 0 0\n"
      "C2 100 10\n"
      "VC1 0 0\n"
      "VC1 10 1000\n"
      "VC1 20 3000\n"
      "[CONTROLS]\n"
      "LINK P6 CLOSED IF NODE T1 ABOVE 18\n"
      "LINK PU1 1.2 IF NODE J4 BELOW 20\n"
      "LINK V1 35 AT TIME 6\n"
      "LINK V4 OPEN AT CLOCKTIME 10 PM\n"
      "[TIMES]\n"
      "DURATION 24\n"
      "HYDRAULIC TIMESTEP 1:00\n"
      "PATTERN TIMESTEP 1:00\n"
      "REPORT TIMESTEP 1:00\n"
      "RULE TIMESTEP 0:05\n"
      "[OPTIONS]\n"
      "QUALITY CHEMICAL mg/L\n";
  text += std::string("UNITS ") + u.flow + "\n";
  text += std::string("PRESSURE ") + u.pressure + "\n";
  text += std::string("HEADLOSS ") + u.headloss + "\n";
  text += "[END]\n";
  return text;
}

// Opens `text` as a project; the report goes to a scratch file.
inline int openNetwork(const std::string& name, const std::string& text) {
  std::string input = testutil::writeTemp(name + ".inp", text);
  std::string report = testutil::tempPath(name + ".rpt");
  return TKopen(input.c_str(), report.c_str(), "");
}

inline int node(const char* id) {
  int i = 0;
  TKgetnodeindex(id, &i);
  return i;
}

inline int link(const char* id) {
  int i = 0;
  TKgetlinkindex(id, &i);
  return i;
}

inline float nodeValue(int i, int code) {
  float v = -12345.0f;
  EXPECT_EQ(TKgetnodevalue(i, code, &v), 0) << "node " << i << " code " << code;
  return v;
}

inline float linkValue(int i, int code) {
  float v = -12345.0f;
  EXPECT_EQ(TKgetlinkvalue(i, code, &v), 0) << "link " << i << " code " << code;
  return v;
}

// True when two floats agree to float precision (relative 1e-5, or 1e-5
// absolute near zero).
inline ::testing::AssertionResult sameValue(double expected, double actual) {
  double scale = std::max(1.0, std::fabs(expected));
  if (std::fabs(expected - actual) <= 1.0e-5 * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", read " << actual;
}

// Everything a host can read about the open project, as numbers, with the
// result code of each query. Two equal fingerprints mean that no query can
// tell the projects apart.
inline std::vector<double> fingerprint() {
  std::vector<double> f;
  auto add = [&](int code, double v) {
    f.push_back(code);
    f.push_back(v);
  };
  int nodes = 0, links = 0, patterns = 0, controls = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  TKgetcount(TK_PATCOUNT, &patterns);
  TKgetcount(TK_CONTROLCOUNT, &controls);
  for (int c = 0; c <= 5; c++) {
    int n = 0;
    add(TKgetcount(c, &n), n);
  }
  for (int i = 1; i <= nodes; i++)
    for (int code = 0; code <= QT_DEMANDDEFICIT; code++) {
      float v = 0;
      add(TKgetnodevalue(i, code, &v), v);
    }
  for (int i = 1; i <= links; i++)
    for (int code = 0; code <= 12; code++) {
      float v = 0;
      add(TKgetlinkvalue(i, code, &v), v);
    }
  for (int p = 1; p <= patterns; p++) {
    int len = 0;
    add(TKgetpatternlen(p, &len), len);
    for (int k = 1; k <= len; k++) {
      float v = 0;
      add(TKgetpatternvalue(p, k, &v), v);
    }
  }
  for (int c = 1; c <= controls; c++) {
    int type = 0, l = 0, n = 0;
    float s = 0, level = 0;
    add(TKgetcontrol(c, &type, &l, &s, &n, &level), type);
    f.insert(f.end(), {double(l), s, double(n), level});
  }
  for (int code = 0; code <= QT_FLOWCHANGE; code++) {
    float v = 0;
    add(TKgetoption(code, &v), v);
  }
  for (int code = 0; code <= 9; code++) {
    int v = 0;
    add(TKgettimeparam(code, &v), v);
  }
  int q = 0, trace = 0, units = 0;
  add(TKgetqualtype(&q, &trace), q * 1000 + trace);
  add(TKgetflowunits(&units), units);
  return f;
}

}  // namespace toolkit_test
