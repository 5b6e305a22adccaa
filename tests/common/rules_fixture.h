// rules_fixture.h - a small hand-built network for the rule tests: the ID
// indexes, the tables the parser and the evaluator look at, and a report
// file to catch the lines they write.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "network/network.h"
#include "network/project.h"
#include "hydraulics/hydraulics.h"
#include "input/input.h"
#include "test_util.h"

namespace rulestest {

using namespace queltah;

// Nodes: J1, J2 junctions; T1 tank; R1 reservoir.
// Links: P1 pipe, CV1 check-valve pipe, PU1 pump, V1 PRV, G1 GPV, F1 FCV,
// TV1 TCV.
enum { J1 = 1, J2, T1, R1 };
enum { P1 = 1, CV1, PU1, V1, G1, F1, TV1 };

struct Net {
  std::unique_ptr<Project> owned = std::make_unique<Project>();
  Project& pr = *owned;
  std::string reportPath;

  explicit Net(int maxRules = 4) {
    const char* nodeIds[] = {"", "J1", "J2", "T1", "R1"};
    pr.junctionCount = 2;
    pr.tankCount = 2;
    pr.nodeCount = 4;
    pr.nodes.resize(5);
    idIndexCreate(pr.nodeIndex);
    for (int i = 1; i <= 4; ++i) {
      std::snprintf(pr.nodes[i].id, sizeof pr.nodes[i].id, "%s", nodeIds[i]);
      idIndexInsert(pr.nodeIndex, pr.nodes[i].id, i);
    }
    pr.tanks.resize(3);
    pr.tanks[1].node = T1;
    pr.tanks[1].area = 100.0;
    pr.tanks[2].node = R1;
    pr.tanks[2].area = 0.0;

    const char* linkIds[] = {"", "P1", "CV1", "PU1", "V1", "G1", "F1", "TV1"};
    const uint8_t types[] = {0, PIPE, CV, PUMP, PRV, GPV, FCV, TCV};
    pr.linkCount = 7;
    pr.links.resize(8);
    idIndexCreate(pr.linkIndex);
    for (int k = 1; k <= 7; ++k) {
      std::snprintf(pr.links[k].id, sizeof pr.links[k].id, "%s", linkIds[k]);
      pr.links[k].type = types[k];
      idIndexInsert(pr.linkIndex, pr.links[k].id, k);
    }

    pr.nodeHead.assign(5, 0.0);
    pr.nodeDemand.assign(5, 0.0);
    pr.nodeQuality.assign(5, 0.0);
    pr.linkFlow.assign(8, 0.0);
    pr.linkSetting.assign(8, 0.0);
    pr.linkStatus.assign(8, OPEN);
    pr.unitFactors.fill(1.0);

    pr.maxRules = maxRules;
    allocRules(pr);
    pr.ruleClause = AfterPriority;
  }

  ~Net() { closeReport(); }

  void openReport(const std::string& name) {
    reportPath = testutil::tempPath(name);
    pr.reportFile = std::fopen(reportPath.c_str(), "wb");
    pr.reportEnabled = 0;  // no page headers between the lines under test
  }
  void closeReport() {
    if (pr.reportFile) std::fclose(pr.reportFile);
    pr.reportFile = nullptr;
  }
  // The report's lines so far, with blank lines dropped.
  std::vector<std::string> reportLines() {
    closeReport();
    std::vector<std::string> out;
    for (auto& l : testutil::readLines(reportPath))
      if (!l.empty()) out.push_back(l);
    return out;
  }

  // Splits `text` at blanks and tabs into the reader's token slots, as the
  // tokenizer leaves them, and hands the line to the rule parser.
  int feed(const std::string& text) {
    std::snprintf(pr.reader.lineCopy, sizeof pr.reader.lineCopy, "%s", text.c_str());
    pr.reader.tokens.fill(nullptr);
    pr.reader.tokenCount = 0;
    char* p = pr.reader.lineCopy;
    while (*p && pr.reader.tokenCount < kMaxTokens) {
      while (*p == ' ' || *p == '\t') *p++ = '\0';
      if (!*p) break;
      pr.reader.tokens[pr.reader.tokenCount++] = p;
      while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return parseRuleLine(pr);
  }
  // Feeds every line; returns the result of the last one.
  int feedAll(const std::vector<std::string>& lines) {
    int rc = 0;
    for (const auto& l : lines) rc = feed(l);
    return rc;
  }
};

}  // namespace rulestest
