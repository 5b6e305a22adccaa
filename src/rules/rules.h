// rules.h - rule-based controls: the [RULES] parser and the evaluation of
// rules at rule time steps.
#pragma once

#include <string>

#include "network/project.h"

namespace queltah {

// ---- parser (rules/rule_parser.cpp)
int countRuleLine(Project& pr, const char* firstToken);  // non-zero: a RULE
int allocRules(Project& pr);   // 0 or 101
int parseRuleLine(Project& pr);  // 0 or 200, on pr.reader.tokens
// The same without the report lines: 0 or the error code of the line
// (101, 201, 202, 203, 204, 207, 221); the state becomes Failed on an error.
int parseRuleClause(Project& pr);
// One rule as the [RULES] section holds it, each line ending in "\n"
// (rules/rule_text.cpp).
std::string ruleText(const Project& pr, int rule);
void freeRules(Project& pr);

// ---- evaluation (rules/rule_eval.cpp)
// Evaluates every rule at hydTime, the end of a rule step of dt seconds;
// returns the number of actions that changed a link.
int evaluateRules(Project& pr, int dt);

}  // namespace queltah
