// reading.h - reads an input text the way an open does (first pass, table
// allocation, input driver) on a private project, and keeps the report
// lines that reading wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "network/network.h"
#include "test_util.h"

namespace reading {

using namespace queltah;

class Reading {
 public:
  explicit Reading(const std::string& input) : owner(std::make_unique<Project>()), pr(*owner) {
    static int serial = 0;
    std::string name = "reading" + std::to_string(++serial);
    read(testutil::writeTemp(name + ".inp", input), testutil::tempPath(name + ".rpt"));
  }
  Reading(const Reading&) = delete;
  ~Reading() {
    freeNetworkData(pr);
    if (pr.inputFile != nullptr) std::fclose(pr.inputFile);
  }

  // Report lines written while reading, without the leading blank line.
  std::vector<std::string> report;
  int code = -1;
  std::unique_ptr<Project> owner;
  Project& pr;

  int node(const char* id) const { return findNode(pr, id); }
  int link(const char* id) const { return findLink(pr, id); }
  const TankRecord& tankOf(const char* id) const { return pr.tanks[node(id) - pr.junctionCount]; }

 private:
  void read(const std::string& inputPath, const std::string& reportPath) {
    resetNetworkPointers(pr);
    pr.inputFile = std::fopen(inputPath.c_str(), "r");
    pr.reportFile = std::fopen(reportPath.c_str(), "w");
    ASSERT_NE(pr.inputFile, nullptr);
    ASSERT_NE(pr.reportFile, nullptr);
    code = countInputItems(pr);
    if (code <= 100) code = allocNetworkData(pr);
    if (code == 0) code = getNetworkData(pr);
    freeParseList(pr.patternParseList);
    freeParseList(pr.curveParseList);
    std::fclose(pr.reportFile);
    pr.reportFile = nullptr;
    report = testutil::readLines(reportPath);
    if (!report.empty() && report.front().empty()) report.erase(report.begin());
  }
};

// GBK lines from UTF-8 ones.
inline std::vector<std::string> gbkLines(const std::vector<std::string>& utf8Lines) {
  std::vector<std::string> out;
  for (const std::string& l : utf8Lines) out.push_back(testutil::gbk(l));
  return out;
}

// Readable form of report lines for failure messages.
inline std::string shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  |" + testutil::utf8(l) + "\n";
  return out;
}

// A small sound network in CFS, where lengths, elevations, heads and flows
// keep their values and diameters are in inches.
inline const char* baseNetwork() {
  return "[JUNCTIONS]\n"
         "J1 100 10\n"
         "J2 90 5 PAT1\n"
         "[RESERVOIRS]\n"
         "R1 200\n"
         "[PIPES]\n"
         "P1 R1 J1 1000 12 100\n"
         "P2 J1 J2 500 6 100\n"
         "[PATTERNS]\n"
         "PAT1 1 2\n"
         "[OPTIONS]\n"
         "UNITS CFS\n";
}

}  // namespace reading
