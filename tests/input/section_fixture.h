// section_fixture.h - a small network built in memory, and one input line
// handed to a section parser as tokens, so that the parsers can be exercised
// without reading a file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/input.h"
#include "network/network.h"
#include "test_util.h"

namespace sections {

using namespace queltah;

// Describes a node or a link by ID and kind. The same number means different things in the two
// lists: 1 is a reservoir among the nodes but a LinkType value among the links.
struct Element {
  std::string id;
  int kind;  // nodes: 0 junction, 1 reservoir, 2 tank; links: LinkType
};

// Puts a project into the state a section parser expects: tables sized, IDs registered, and tokens
// set for one line. Usual use is to construct it, call run or runFields, then look at the records
// through the accessors. The project lives on the heap, and pr refers to it for as long as this
// object lives.
class Net {
 public:
  // Junctions first, then reservoirs and tanks, as the reader numbers them.
  Net(const std::vector<Element>& nodes, const std::vector<Element>& links,
      const std::vector<std::string>& patterns = {}, const std::vector<std::string>& curves = {})
      : owner(std::make_unique<Project>()), pr(*owner) {
    // Both indexes must exist before the first addNode or addLink, which insert each ID as they
    // go.
    idIndexCreate(pr.nodeIndex);
    idIndexCreate(pr.linkIndex);
    // Rows are used from 1, and two spare ones let a parser add records. Three nodes and two links
    // give a limit of 7 and tables of 8 rows.
    int cap = static_cast<int>(nodes.size() + links.size()) + 2;
    pr.maxNodes = pr.maxLinks = pr.maxTanks = pr.maxPumps = pr.maxValves = cap;
    pr.maxControls = cap;
    pr.nodes.resize(cap + 1);
    pr.nodeDemand.assign(cap + 1, 0.0);
    pr.links.resize(cap + 1);
    pr.tanks.resize(cap + 1);
    pr.pumps.resize(cap + 1);
    pr.valves.resize(cap + 1);
    pr.controls.resize(cap + 1);
    for (const Element& e : nodes)
      if (e.kind == 0) addNode(e);
    // Has to be set between the two passes, because addNode numbers tanks from it. For the list
    // J1, T1, J2 the junctions become 1 and 2 and T1 becomes 3, whatever its place in the list.
    pr.maxJunctions = pr.junctionCount;
    for (const Element& e : nodes)
      if (e.kind != 0) addNode(e);
    for (const Element& e : links) addLink(e);

    // Pattern 0 has the empty ID; the others follow in the order given.
    std::vector<std::string> ids = {""};
    ids.insert(ids.end(), patterns.begin(), patterns.end());
    for (size_t i = 0; i < ids.size(); i++) registerEntry(pr.patternParseList, ids[i], static_cast<int>(i));
    pr.maxPatterns = static_cast<int>(ids.size()) - 1;
    // There is always at least pattern 1, even when no pattern IDs were given, so the table never
    // has fewer than two entries.
    if (pr.maxPatterns < 1) pr.maxPatterns = 1;
    pr.patterns.resize(pr.maxPatterns + 1);
    // Curves are numbered from 1 and, unlike patterns, have no entry with an empty ID.
    for (size_t i = 0; i < curves.size(); i++) registerEntry(pr.curveParseList, curves[i], static_cast<int>(i) + 1);
    pr.maxCurves = static_cast<int>(curves.size());
    pr.curves.resize(pr.maxCurves + 1);
    pr.patternCount = pr.maxPatterns;
    pr.curveCount = pr.maxCurves;
    std::strcpy(pr.defaultPatternId, "1");
    std::strcpy(pr.chemName, "Chemical");
    std::strcpy(pr.chemUnits, "mg/L");
    static const char* const headings[] = {"标高", "需水量", "水头", "压力", "水质", "长度", "直径", "流量",
                                           "流速", "水头损失", "水质", "状态", "设置", "反应", "F因子"};
    for (size_t q = 0; q < sizeof headings / sizeof headings[0]; q++)
      std::strcpy(pr.reportFields[q].name, testutil::gbk(headings[q]).c_str());
  }
  ~Net() {
    idIndexFree(pr.nodeIndex);
    idIndexFree(pr.linkIndex);
  }

  // Hands one line, split at blanks, to a parser. Fields that must hold
  // blanks or be empty are given one by one with the other overload.
  int run(int (*parser)(Project&), const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string w; in >> w;) fields.push_back(w);
    return runFields(parser, fields);
  }
  int runFields(int (*parser)(Project&), const std::vector<std::string>& fields) {
    setTokens(fields);
    return parser(pr);
  }
  // Copies the fields into storage and points the tokens at the copies. The tokens stay valid
  // until the next call, which clears storage, so a parser's tokens must not be kept across two
  // lines.
  void setTokens(const std::vector<std::string>& fields) {
    storage.clear();
    // A parser gets writable C strings, so each field becomes its own character array with a
    // closing zero. An empty field becomes just that zero and still counts as a token.
    for (const std::string& f : fields) storage.emplace_back(f.begin(), f.end()), storage.back().push_back('\0');
    pr.reader.tokens.fill(nullptr);
    pr.reader.tokenCount = 0;
    for (auto& s : storage) {
      // Fields beyond kMaxTokens are dropped and the count stops at the limit, which keeps the
      // writes inside the token array.
      if (pr.reader.tokenCount == kMaxTokens) break;
      pr.reader.tokens[static_cast<size_t>(pr.reader.tokenCount++)] = s.data();
    }
  }

  int node(const char* id) const { return findNode(pr, id); }
  int link(const char* id) const { return findLink(pr, id); }
  NodeRecord& nodeRec(const char* id) { return pr.nodes[static_cast<size_t>(node(id))]; }
  LinkRecord& linkRec(const char* id) { return pr.links[static_cast<size_t>(link(id))]; }
  // Tank rows follow the junctions in node numbering: with two junctions, node 3 is tank row 1.
  // Use it only for a reservoir or tank, since a junction would give zero or a negative row.
  TankRecord& tankRec(const char* id) { return pr.tanks[static_cast<size_t>(node(id) - pr.junctionCount)]; }
  PumpRecord& pumpRec(const char* id) { return pr.pumps[static_cast<size_t>(pumpIndexOf(linkRec(id)))]; }

  std::unique_ptr<Project> owner;
  Project& pr;

 private:
  void addNode(const Element& e) {
    int i;
    if (e.kind == 0) {
      i = ++pr.junctionCount;
    } else {
      ++pr.tankCount;
      i = pr.maxJunctions + pr.tankCount;
      pr.tanks[pr.tankCount].node = i;
      // Reservoirs share the tank table and differ from tanks by their zero area.
      pr.tanks[pr.tankCount].area = e.kind == 2 ? 50.0 : 0.0;
      pr.tanks[pr.tankCount].bulkCoeff = kMissing;
      pr.tanks[pr.tankCount].mixZoneVolume = 1.0;
    }
    pr.nodeCount++;
    std::strncpy(pr.nodes[i].id, e.id.c_str(), kMaxIdLength);
    pr.nodeDemand[i] = kMissing;
    idIndexInsert(pr.nodeIndex, pr.nodes[i].id, i);
  }
  // All links run from node 1 to node 2, so the network is good for parsing lines but its layout
  // means nothing. The type decides which extra table gets a row.
  void addLink(const Element& e) {
    int k = ++pr.linkCount;
    LinkRecord& l = pr.links[k];
    std::strncpy(l.id, e.id.c_str(), kMaxIdLength);
    l.type = static_cast<uint8_t>(e.kind);
    l.fromNode = 1;
    l.toNode = 2;
    l.bulkCoeff = l.wallCoeff = kMissing;
    if (e.kind == PUMP) {
      ++pr.pumpCount;
      // For a pump the diameter field holds its row in the pump table, not a size.
      l.diameter = pr.pumpCount;
      l.roughness = 1.0;
      pr.pumps[pr.pumpCount].link = k;
    } else if (e.kind >= PRV) {
      ++pr.valveCount;
      pr.valves[pr.valveCount] = k;
      l.roughness = e.kind == GPV ? 1.0 : 50.0;
      l.initStatus = e.kind == GPV ? OPEN : ACTIVE;
    } else {
      ++pr.pipeCount;
      l.roughness = 100.0;
    }
    idIndexInsert(pr.linkIndex, l.id, k);
  }
  // New entries go to the front, so the list ends up in reverse order. The number of a pattern or
  // curve comes from the stored index, never from its position.
  static void registerEntry(ParseList& list, const std::string& id, int index) {
    ParseListEntry entry;
    entry.index = index;
    std::strncpy(entry.id, id.c_str(), kMaxIdLength);
    list.push_front(entry);
  }

  std::vector<std::vector<char>> storage;
};

}  // namespace sections
