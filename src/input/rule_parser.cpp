// rule_parser.cpp - the [RULES] section: counting rules in the first pass,
// the rule table, and the clause-by-clause parser of the second pass.
//
// A rule is one RULE line, an IF premise, any AND/OR premises, a THEN
// action, any AND actions, an optional ELSE action with its AND actions and
// an optional PRIORITY line. The parser is a small state machine kept in
// pr.ruleClause; the first error stops rule parsing for the whole file.
#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

// Keyword tables, tried in order: the first entry the token begins with wins.
enum ClauseWord { C_ORPHAN = -2, C_RULE = 0, C_IF, C_AND, C_OR, C_THEN, C_ELSE, C_PRIORITY };
const char* const clauseWords[] = {"RULE", "IF", "AND", "OR", "THEN", "ELSE", "PRIO", nullptr};
const char* const objectWords[] = {"Junc", "Reser", "Tank", "Pipe", "Pump",
                                   "Valve", "NODE", "LINK", "SYST", nullptr};
const char* const attributeWords[] = {"DEMA", "HEAD", "GRADE", "LEVEL", "PRES",
                                      "FLOW", "STATUS", "SETT", "POWE", "TIME",
                                      "CLOCKTIME", "FILL", "DRAI", nullptr};
const char* const relationWords[] = {"=", "<>", "<=", ">=", "<", ">",
                                     "IS", "NOT", "BELOW", "ABOVE", nullptr};
// "XXXX" holds slot 0 so that OPEN, CLOSED, ACTIVE get their status codes;
// a token matching it falls through to the number test and fails there.
const char* const statusWords[] = {"XXXX", "OPEN", "CLOSED", "ACTIVE", nullptr};

// Object word index -> node, link or system.
int objectKind(int word) {
  switch (word) {
    case 0: case 1: case 2: case 6: return R_NODE;
    case 3: case 4: case 5: case 7: return R_LINK;
    case 8: return R_SYSTEM;
    default: return -1;
  }
}

// Relation word index -> stored relation code (IS, NOT, BELOW, ABOVE are
// aliases of =, <>, <, >).
int relationCode(int word) {
  static const int codes[] = {R_EQ, R_NE, R_LE, R_GE, R_LT, R_GT, R_EQ, R_NE, R_LT, R_GT};
  return word >= 0 ? codes[word] : -1;
}

const char* token(const Project& pr, int i) {
  const char* t = i < pr.reader.tokenCount ? pr.reader.tokens[i] : nullptr;
  return t ? t : "";
}

// A premise line (IF, AND or OR while premises are being read).
int parsePremise(Project& pr, int logic) {
  const int n = pr.reader.tokenCount;
  if (n != 5 && n != 6) return TK_ERR_SYNTAX;

  PremiseRecord p;
  p.logic = logic;
  p.object = objectKind(findKeyword(token(pr, 1), objectWords));
  int relationToken = 4;
  switch (p.object) {
    case R_SYSTEM:
      p.attribute = findKeyword(token(pr, 2), attributeWords);
      if (p.attribute != R_DEMAND && p.attribute != R_TIME && p.attribute != R_CLOCKTIME)
        return TK_ERR_SYNTAX;
      relationToken = 3;
      p.index = 0;
      break;
    case R_NODE: {
      p.index = findNode(pr, token(pr, 2));
      if (p.index == 0) return TK_ERR_UNDEF_NODE;
      p.attribute = findKeyword(token(pr, 3), attributeWords);
      bool nodeValue = p.attribute >= R_DEMAND && p.attribute <= R_PRESSURE;
      bool storageValue = (p.attribute == R_FILLTIME || p.attribute == R_DRAINTIME) &&
                          isStorage(pr, p.index);
      if (!nodeValue && !storageValue) return TK_ERR_SYNTAX;
      break;
    }
    case R_LINK:
      p.index = findLink(pr, token(pr, 2));
      if (p.index == 0) return TK_ERR_UNDEF_LINK;
      p.attribute = findKeyword(token(pr, 3), attributeWords);
      if (p.attribute != R_FLOW && p.attribute != R_STATUS && p.attribute != R_SETTING)
        return TK_ERR_SYNTAX;
      break;
    default:
      return TK_ERR_SYNTAX;
  }

  p.relation = relationCode(findKeyword(token(pr, relationToken), relationWords));
  if (p.relation < 0) return TK_ERR_SYNTAX;

  p.value = kMissing;
  p.status = R_NOSTATUS;
  if (p.attribute == R_TIME || p.attribute == R_CLOCKTIME) {
    double hours = parseHours(token(pr, 4), n == 6 ? token(pr, 5) : "");
    double seconds = hours * 3600.0;
    if (seconds < 0.0) return TK_ERR_ILLEGAL_VALUE;
    p.value = secondsOfHours(hours);
  } else {
    const char* last = token(pr, n - 1);
    int s = findKeyword(last, statusWords);
    if (s >= R_IS_OPEN && s <= R_IS_ACTIVE) {
      p.status = s;
    } else {
      double x = 0.0;
      if (!parseNumber(last, &x)) return TK_ERR_ILLEGAL_VALUE;
      if (p.attribute == R_FILLTIME || p.attribute == R_DRAINTIME) x *= 3600.0;
      p.value = x;
    }
  }

  try {
    pr.rules[pr.ruleCount].premises.push_back(p);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

// An action line (THEN, ELSE, or AND after either). Only the link ID and
// the value are read; the object, attribute and relation words are not.
int parseAction(Project& pr, bool intoElse) {
  if (pr.reader.tokenCount != 6) return TK_ERR_SYNTAX;

  ActionRecord a;
  a.link = findLink(pr, token(pr, 2));
  if (a.link == 0) return TK_ERR_UNDEF_LINK;
  const int type = pr.links[a.link].type;
  if (type == CV) return TK_ERR_CONTROL_CV;

  a.status = -1;
  a.setting = kMissing;
  const char* value = token(pr, 5);
  int s = findKeyword(value, statusWords);
  if (s >= R_IS_OPEN && s <= R_IS_ACTIVE) {
    a.status = s;
  } else {
    double x = 0.0;
    if (!parseNumber(value, &x) || x < 0.0) return TK_ERR_ILLEGAL_VALUE;
    a.setting = x;
    if (type == GPV) return TK_ERR_ILLEGAL_VALUE;
    if (type == PIPE) {
      // A pipe has no setting: 0 closes it, anything else opens it.
      a.status = x == 0.0 ? R_IS_CLOSED : R_IS_OPEN;
      a.setting = kMissing;
    }
  }

  try {
    RuleRecord& rule = pr.rules[pr.ruleCount];
    (intoElse ? rule.elseActions : rule.thenActions).push_front(a);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

int parsePriority(Project& pr) {
  double x = 0.0;
  if (pr.reader.tokenCount < 2 || !parseNumber(token(pr, 1), &x)) return TK_ERR_ILLEGAL_VALUE;
  pr.rules[pr.ruleCount].priority = x;
  return 0;
}

// A RULE line starts a new rule in the next table entry.
int startRule(Project& pr) {
  // Without a label there is nothing to name the rule by.
  if (pr.reader.tokenCount < 2) return TK_ERR_SYNTAX;
  // The counting pass sized the table from first words split at blanks
  // only; a quoted clause word can still reach here as a RULE line, so the
  // table grows rather than overflow.
  if (pr.ruleCount + 1 >= static_cast<int>(pr.rules.size())) {
    try {
      pr.rules.resize(static_cast<size_t>(pr.ruleCount) + 2);
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;
    }
  }
  pr.ruleCount += 1;
  RuleRecord& rule = pr.rules[pr.ruleCount];
  std::snprintf(rule.id, sizeof rule.id, "%.*s", kMaxIdLength, token(pr, 1));
  rule.priority = 0.0;
  rule.premises.clear();
  rule.thenActions.clear();
  rule.elseActions.clear();
  return 0;
}

// Writes the two report lines of a rule error: the message with the rule's
// name, then the tokens of the line joined by single blanks.
void reportRuleError(Project& pr, int code) {
  const char* text = nullptr;
  switch (code) {
    case TK_ERR_SYNTAX: text = "输入错误 201: 以下行中的语法错误 "; break;
    case TK_ERR_ILLEGAL_VALUE: text = "输入错误 202: 以下行中的非法数值 "; break;
    case TK_ERR_UNDEF_NODE: text = "输入错误 203: 以下行中的未定义节点 "; break;
    case TK_ERR_UNDEF_LINK: text = "输入错误 204: 以下行中的未定义管段 "; break;
    case TK_ERR_CONTROL_CV: text = "输入错误 207: 以下行中试图控制CV "; break;
    case TK_ERR_MISPLACED_CLAUSE: text = "输入错误 221: 以下行中错误放置的语句 "; break;
    default: return;
  }

  char message[128 + kIdSize];
  if (pr.ruleCount > 0 && pr.ruleCount < static_cast<int>(pr.rules.size()))
    std::snprintf(message, sizeof message, "%sRule %s:", text, pr.rules[pr.ruleCount].id);
  else
    std::snprintf(message, sizeof message, "%s[RULES] section:", text);
  writeLine(pr, message);
  noteInputError(pr, code, "RULES", pr.reader.lineNumber, pr.reader.line, message);

  // The tokens come from one line of at most 254 characters; with a blank
  // between each of the 40 the whole text always fits.
  char line[kLineSize + kMaxTokens + 1];
  size_t used = 0;
  line[0] = '\0';
  for (int i = 0; i < pr.reader.tokenCount && i < kMaxTokens; ++i) {
    int n = std::snprintf(line + used, sizeof line - used, i == 0 ? "%s" : " %s", token(pr, i));
    if (n < 0) break;
    used += static_cast<size_t>(n);
    if (used >= sizeof line - 1) break;
  }
  writeLine(pr, line);
}

}  // namespace

int countRuleLine(Project& pr, const char* firstToken) {
  if (!firstToken || !matchKeyword(firstToken, "RULE")) return 0;
  pr.maxRules += 1;
  return 1;
}

int parseRuleLine(Project& pr) {
  if (pr.ruleClause == Failed) return 0;
  const int err = parseRuleClause(pr);
  if (err) {
    reportRuleError(pr, err);
    return TK_ERR_INPUT;
  }
  return 0;
}

int parseRuleClause(Project& pr) {
  if (pr.ruleClause == Failed) return 0;

  int clause = pr.reader.tokenCount > 0 ? findKeyword(token(pr, 0), clauseWords) : -1;
  // Every clause but RULE adds to the current rule, which must exist.
  const bool haveRule = pr.ruleCount > 0 && pr.ruleCount < static_cast<int>(pr.rules.size());
  if (clause > C_RULE && !haveRule) clause = C_ORPHAN;
  const int state = pr.ruleClause;
  int err = 0;
  int next = state;
  switch (clause) {
    case C_ORPHAN:
      err = TK_ERR_MISPLACED_CLAUSE;
      break;
    case C_RULE:
      err = startRule(pr);
      next = AfterRule;
      break;
    case C_IF:
      if (state != AfterRule) { err = TK_ERR_MISPLACED_CLAUSE; break; }
      err = parsePremise(pr, R_AND);
      next = Premises;
      break;
    case C_AND:
      if (state == Premises) err = parsePremise(pr, R_AND);
      else if (state == ThenActions || state == ElseActions) err = parseAction(pr, state == ElseActions);
      else err = TK_ERR_MISPLACED_CLAUSE;
      break;
    case C_OR:
      if (state != Premises) { err = TK_ERR_MISPLACED_CLAUSE; break; }
      err = parsePremise(pr, R_OR);
      break;
    case C_THEN:
      if (state != Premises) { err = TK_ERR_MISPLACED_CLAUSE; break; }
      err = parseAction(pr, false);
      next = ThenActions;
      break;
    case C_ELSE:
      if (state != ThenActions) { err = TK_ERR_MISPLACED_CLAUSE; break; }
      err = parseAction(pr, true);
      next = ElseActions;
      break;
    case C_PRIORITY:
      if (state != ThenActions && state != ElseActions) { err = TK_ERR_MISPLACED_CLAUSE; break; }
      err = parsePriority(pr);
      next = AfterPriority;
      break;
    default:
      err = TK_ERR_SYNTAX;
      break;
  }

  if (err) {
    pr.ruleClause = Failed;
    return err;
  }
  pr.ruleClause = next;
  return 0;
}


}  // namespace queltah
