// controls.cpp - the [CONTROLS] section: one simple control per line.
//
//   LINK linkID status-or-setting IF NODE nodeID BELOW|ABOVE value
//   LINK linkID status-or-setting AT TIME time [units]
//   LINK linkID status-or-setting AT CLOCKTIME time [AM|PM]
//
// The first word, the IF/AT word and the word NODE are not looked at.
#include "input/input.h"

#include "network/network.h"

namespace queltah {

namespace {

char* token(Project& pr, int i) { return pr.reader.tokens[static_cast<size_t>(i)]; }

}  // namespace

int parseControlLine(Project& pr) {
  int n = pr.reader.tokenCount;
  uint8_t status = ACTIVE;
  double setting = kMissing;
  int node = 0;
  double grade = 0.0;
  double hours = 0.0;
  uint8_t type;

  if (n < 6) return TK_ERR_SYNTAX;

  int k = findLink(pr, token(pr, 1));
  if (k == 0) return TK_ERR_UNDEF_LINK;
  const LinkRecord& link = pr.links[k];
  if (link.type == CV) return TK_ERR_CONTROL_CV;

  // The new status or setting.
  const char* action = token(pr, 2);
  if (matchKeyword(action, "OPEN")) {
    status = OPEN;
    if (link.type == PUMP) setting = 1.0;
    else if (link.type == GPV) setting = link.roughness;  // its curve index
  } else if (matchKeyword(action, "CLOSED")) {
    status = CLOSED;
    if (link.type == PUMP) setting = 0.0;
    else if (link.type == GPV) setting = link.roughness;
  } else {
    if (link.type == GPV) return TK_ERR_UNDEF_CURVE;  // a GPV takes no numeric setting
    if (parseNumber(action, &setting) != 1) return TK_ERR_ILLEGAL_VALUE;
    status = ACTIVE;
  }
  // A pipe or pump setting decides its status: 0 closes, any other opens
  // (a pump keeps the value as its relative speed).
  if ((link.type == PIPE || link.type == PUMP) && setting != kMissing) {
    if (setting < 0.0) return TK_ERR_ILLEGAL_VALUE;
    status = setting == 0.0 ? CLOSED : OPEN;
  }

  // The kind of control.
  const char* kind = token(pr, 4);
  if (matchKeyword(kind, "TIME")) {
    type = TIMER;
  } else if (matchKeyword(kind, "CLOCKTIME")) {
    type = TIMEOFDAY;
  } else {
    if (n < 8) return TK_ERR_SYNTAX;
    node = findNode(pr, token(pr, 5));
    if (node == 0) return TK_ERR_UNDEF_NODE;
    if (matchKeyword(token(pr, 6), "BELOW")) type = LOWLEVEL;
    else if (matchKeyword(token(pr, 6), "ABOVE")) type = HILEVEL;
    else return TK_ERR_SYNTAX;
  }

  // The trigger.
  if (type == LOWLEVEL || type == HILEVEL) {
    if (parseNumber(token(pr, 7), &grade) != 1) return TK_ERR_ILLEGAL_VALUE;
  } else {
    // With 8 or more fields the time is not read and stays 0.
    if (n == 6) hours = parseHours(token(pr, 5), "");
    else if (n == 7) hours = parseHours(token(pr, 5), token(pr, 6));
    if (hours < 0.0) return TK_ERR_SYNTAX;
  }

  // The table was sized by the first pass; a line beyond it is refused
  // without moving the count past the table.
  if (pr.controlCount >= pr.maxControls || static_cast<size_t>(pr.controlCount) + 1 >= pr.controls.size())
    return TK_ERR_INPUT;
  pr.controlCount++;

  ControlRecord& control = pr.controls[static_cast<size_t>(pr.controlCount)];
  control.link = k;
  control.node = node;
  control.type = type;
  control.status = status;
  control.setting = setting;
  int seconds = secondsOfHours(hours);
  control.time = type == TIMEOFDAY ? seconds % 86400 : seconds;
  control.grade = grade;
  return 0;
}

}  // namespace queltah
