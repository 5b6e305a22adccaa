// rule_text.cpp - a rule written back as the lines of the [RULES] section,
// in a form the parser reads into the same record.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/network.h"
#include "input/input.h"

namespace queltah {

namespace {

const char* const attributeNames[] = {"DEMAND", "HEAD",    "GRADE",  "LEVEL",     "PRESSURE",
                                      "FLOW",   "STATUS",  "SETTING", "POWER",    "TIME",
                                      "CLOCKTIME", "FILLTIME", "DRAINTIME"};
const char* const relationSymbols[] = {"=", "<>", "<=", ">=", "<", ">"};
const char* const statusNames[] = {"", "OPEN", "CLOSED", "ACTIVE"};

// The shortest of 15 or 17 significant digits that reads back as v.
std::string number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  if (std::strtod(buffer, nullptr) != v) std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Whole seconds as h:mm:ss, which the parser turns back into the same
// number of seconds.
std::string clock(double seconds) {
  const long long s = static_cast<long long>(seconds);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buffer;
}

const char* nodeWord(const Project& pr, int node) {
  if (node <= pr.junctionCount) return "JUNCTION";
  return isTank(pr, node) ? "TANK" : "RESERVOIR";
}

const char* linkWord(const Project& pr, int link) {
  const int type = pr.links[link].type;
  if (type == CV || type == PIPE) return "PIPE";
  return type == PUMP ? "PUMP" : "VALVE";
}

std::string premiseLine(const Project& pr, const PremiseRecord& p, bool first) {
  std::string line = first ? "IF" : (p.logic == R_OR ? "OR" : "AND");
  const bool validAttribute = p.attribute >= R_DEMAND && p.attribute <= R_DRAINTIME;
  const char* attribute = validAttribute ? attributeNames[p.attribute] : "";
  if (p.object == R_SYSTEM) {
    line += std::string(" SYSTEM ") + attribute;
  } else if (p.object == R_NODE) {
    line += std::string(" ") + nodeWord(pr, p.index) + " " + pr.nodes[p.index].id + " " + attribute;
  } else {
    line += std::string(" ") + linkWord(pr, p.index) + " " + pr.links[p.index].id + " " + attribute;
  }
  const bool statusTest = p.status >= R_IS_OPEN && p.status <= R_IS_ACTIVE;
  const int relation = p.relation >= R_EQ && p.relation <= R_GT ? p.relation : R_EQ;
  if (statusTest && relation == R_EQ)
    line += " IS";
  else if (statusTest && relation == R_NE)
    line += " NOT";
  else
    line += std::string(" ") + relationSymbols[relation];
  line += " ";
  if (statusTest)
    line += statusNames[p.status];
  else if (p.attribute == R_TIME || p.attribute == R_CLOCKTIME)
    line += clock(p.value);
  else if (p.attribute == R_FILLTIME || p.attribute == R_DRAINTIME)
    line += number(p.value / 3600.0);
  else
    line += number(p.value);
  return line + "\n";
}

std::string actionLine(const Project& pr, const ActionRecord& a, const char* clause) {
  std::string line = std::string(clause) + " " + linkWord(pr, a.link) + " " + pr.links[a.link].id;
  if (a.status >= R_IS_OPEN && a.status <= R_IS_ACTIVE)
    line += std::string(" STATUS = ") + statusNames[a.status];
  else
    line += " SETTING = " + number(a.setting);
  return line + "\n";
}

// The actions of a list in the order of their lines (the list holds the
// newest first).
void appendActions(const Project& pr, const std::forward_list<ActionRecord>& list, const char* first,
                   std::string& out) {
  std::vector<const ActionRecord*> actions;
  for (const ActionRecord& a : list) actions.push_back(&a);
  for (size_t i = actions.size(); i-- > 0;)
    out += actionLine(pr, *actions[i], i + 1 == actions.size() ? first : "AND");
}

}  // namespace

std::string ruleText(const Project& pr, int r) {
  const RuleRecord& rule = pr.rules[r];
  // A name the file gave in quotes (empty, or holding blanks) goes back in
  // quotes: written bare it would read as no name or as its first word.
  const std::string id = rule.id;
  const bool quoted = id.empty() || id.find_first_of(" \t") != std::string::npos;
  std::string out = std::string("RULE ") + (quoted ? "\"" + id + "\"" : id) + "\n";
  bool first = true;
  for (const PremiseRecord& p : rule.premises) {
    out += premiseLine(pr, p, first);
    first = false;
  }
  appendActions(pr, rule.thenActions, "THEN", out);
  appendActions(pr, rule.elseActions, "ELSE", out);
  if (rule.priority != 0.0) out += "PRIORITY " + number(rule.priority) + "\n";
  return out;
}

}  // namespace queltah
