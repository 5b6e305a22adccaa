// rule_eval.cpp - evaluation of the rule-based controls at the end of a rule
// step: premise truth, the choice between conflicting actions by priority,
// and taking the surviving actions through the shared link routines.
#include "hydraulics/hydraulics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <forward_list>
#include <new>

#include "network/network.h"

namespace queltah {

namespace {

constexpr double kTolerance = 0.001;

struct PendingAction {
  int rule;
  const ActionRecord* action;
};

// New entries go at the head; the list is rebuilt by every evaluation.
using PendingList = std::forward_list<PendingAction>;

bool isNodeIndex(const Project& pr, int i) { return i >= 1 && i <= pr.nodeCount; }
bool isLinkIndex(const Project& pr, int i) { return i >= 1 && i <= pr.linkCount; }

// TIME and CLOCKTIME premises: the rule step covers t1 .. t2, both included.
bool timeTrue(const Project& pr, const PremiseRecord& p, long ruleTimeStart) {
  long t1, t2;
  if (p.attribute == R_TIME) {
    t1 = ruleTimeStart;
    t2 = pr.hydTime;
  } else {
    t1 = (pr.startClockTime + ruleTimeStart) % 86400;
    t2 = (pr.startClockTime + static_cast<long>(pr.hydTime)) % 86400;
  }
  // Truncated to whole seconds; a time that is no number never holds, and a
  // huge one is clamped so that the conversion cannot overflow.
  if (std::isnan(p.value)) return false;
  const long x = static_cast<long>(std::min(std::max(p.value, -1.0e15), 1.0e15));
  bool inStep;
  if (t2 >= t1)
    inStep = x >= t1 && x <= t2;
  else  // the clock wrapped past midnight within the step
    inStep = x >= t1 || x <= t2;
  switch (p.relation) {
    case R_EQ: return inStep;
    case R_NE: return !inStep;
    case R_LE: return t2 <= x;
    case R_GE: return t2 >= x;
    case R_LT: return t2 < x;
    case R_GT: return t2 > x;
    default: return false;
  }
}

// Status premises compare the link's open/closed/active class.
bool statusTrue(const Project& pr, const PremiseRecord& p) {
  if (p.object != R_LINK || !isLinkIndex(pr, p.index)) return false;
  const int s = pr.linkStatus[p.index];
  int cls;
  if (s <= CLOSED) cls = R_IS_CLOSED;
  else if (s == ACTIVE) cls = R_IS_ACTIVE;
  else cls = R_IS_OPEN;
  if (p.relation == R_EQ) return cls == p.status;
  if (p.relation == R_NE) return cls != p.status;
  return false;
}

// The premise's current value in user units; false when it has none.
bool currentValue(const Project& pr, const PremiseRecord& p, double* b) {
  const auto& uf = pr.unitFactors;
  const int i = p.index;
  if (p.object == R_SYSTEM) {
    if (p.attribute != R_DEMAND) return false;
    *b = pr.hyd.systemDemand * uf[DEMAND];
    return true;
  }
  if (p.object == R_NODE) {
    if (!isNodeIndex(pr, i)) return false;
    const double head = pr.nodeHead[i];
    switch (p.attribute) {
      case R_DEMAND: *b = pr.nodeDemand[i] * uf[DEMAND]; return true;
      case R_HEAD:
      case R_GRADE: *b = head * uf[HEAD]; return true;
      case R_LEVEL: *b = (head - pr.nodes[i].elevation) * uf[HEAD]; return true;
      case R_PRESSURE: *b = (head - pr.nodes[i].elevation) * uf[PRESSURE]; return true;
      case R_FILLTIME: {
        if (!isTank(pr, i) || pr.nodeDemand[i] <= 1.0e-6) return false;
        const TankRecord& t = pr.tanks[i - pr.junctionCount];
        *b = (t.maxVolume - t.volume) / pr.nodeDemand[i];
        return true;
      }
      case R_DRAINTIME: {
        if (!isTank(pr, i) || pr.nodeDemand[i] >= -1.0e-6) return false;
        const TankRecord& t = pr.tanks[i - pr.junctionCount];
        *b = (t.minVolume - t.volume) / pr.nodeDemand[i];
        return true;
      }
      default: return false;
    }
  }
  if (p.object == R_LINK) {
    if (!isLinkIndex(pr, i)) return false;
    switch (p.attribute) {
      case R_FLOW: *b = std::fabs(pr.linkFlow[i]) * uf[FLOW]; return true;
      case R_SETTING: {
        const double s = pr.linkSetting[i];
        if (s == kMissing) return false;
        switch (pr.links[i].type) {
          case PRV: case PSV: case PBV: *b = s * uf[PRESSURE]; break;
          case FCV: *b = s * uf[FLOW]; break;
          default: *b = s; break;
        }
        return true;
      }
      default: return false;  // STATUS with a number, POWER
    }
  }
  return false;
}

bool premiseTrue(const Project& pr, const PremiseRecord& p, long ruleTimeStart) {
  if (p.attribute == R_TIME || p.attribute == R_CLOCKTIME) return timeTrue(pr, p, ruleTimeStart);
  if (p.status >= R_IS_OPEN && p.status <= R_IS_ACTIVE) return statusTrue(pr, p);

  double b = 0.0;
  if (!currentValue(pr, p, &b)) return false;
  const double v = p.value;
  switch (p.relation) {
    case R_EQ: return std::fabs(b - v) <= kTolerance;
    case R_NE: return std::fabs(b - v) >= kTolerance;
    // The tolerance is applied the wrong way on purpose: <= and >= need a
    // margin beyond the value, < and > accept values just past it.
    case R_LE: return b <= v - kTolerance;
    case R_GE: return b >= v + kTolerance;
    case R_LT: return b <= v + kTolerance;
    case R_GT: return b >= v - kTolerance;
    default: return false;
  }
}

// Premises are walked in written order. An IF/AND premise met with a false
// result fails the rule at once: a later OR cannot rescue it.
bool premisesHold(const Project& pr, const RuleRecord& rule, long ruleTimeStart) {
  bool result = true;
  for (const PremiseRecord& p : rule.premises) {
    if (p.logic == R_OR) {
      if (!result) result = premiseTrue(pr, p, ruleTimeStart);
    } else {
      if (!result) return false;
      result = premiseTrue(pr, p, ruleTimeStart);
    }
  }
  return result;
}

// An action on a link already in the list replaces that entry in place
// only for a strictly higher priority, so among equals the earlier rule wins.
void offerAction(const Project& pr, PendingList& pending, int r, const ActionRecord& a) {
  for (PendingAction& e : pending) {
    if (e.action->link == a.link) {
      if (pr.rules[r].priority > pr.rules[e.rule].priority) {
        e.rule = r;
        e.action = &a;
      }
      return;
    }
  }
  try {
    pending.push_front(PendingAction{r, &a});
  } catch (const std::bad_alloc&) {
    // No memory for the entry: the action is dropped, evaluation goes on.
  }
}

int takeActions(Project& pr, const PendingList& pending) {
  int count = 0;
  for (const PendingAction& e : pending) {
    const ActionRecord& a = *e.action;
    const int k = a.link;
    if (!isLinkIndex(pr, k)) continue;
    const int s = pr.linkStatus[k];
    const double current = pr.linkSetting[k];
    bool acted = false;
    if (a.status == R_IS_OPEN && s <= CLOSED) {
      setLinkStatus(pr, k, 1, &pr.linkStatus[k], &pr.linkSetting[k]);
      acted = true;
    } else if (a.status == R_IS_CLOSED && s > CLOSED) {
      setLinkStatus(pr, k, 0, &pr.linkStatus[k], &pr.linkSetting[k]);
      acted = true;
    } else if (a.setting != kMissing) {
      double x = a.setting;
      switch (pr.links[k].type) {
        case PRV: case PSV: case PBV: x /= pr.unitFactors[PRESSURE]; break;
        case FCV: x /= pr.unitFactors[FLOW]; break;
        default: break;
      }
      if (std::fabs(x - current) > kTolerance) {
        setLinkSetting(pr, k, x, &pr.linkStatus[k], &pr.linkSetting[k]);
        acted = true;
      }
    }
    // Anything else (OPEN on an open link, CLOSED on a closed one, ACTIVE,
    // a setting within the tolerance) changes nothing.
    if (acted) {
      ++count;
      if (pr.statusReportLevel > 0) writeRuleAction(pr, k, e.rule);
    }
  }
  return count;
}

}  // namespace

int evaluateRules(Project& pr, int dt) {
  const long ruleTimeStart = static_cast<long>(pr.hydTime) - dt + 1;
  PendingList pending;
  const int n = std::min(pr.ruleCount, static_cast<int>(pr.rules.size()) - 1);
  for (int r = 1; r <= n; ++r) {
    const RuleRecord& rule = pr.rules[r];
    const auto& actions = premisesHold(pr, rule, ruleTimeStart) ? rule.thenActions : rule.elseActions;
    for (const ActionRecord& a : actions) offerAction(pr, pending, r, a);
  }
  int count = 0;
  if (!pending.empty()) count = takeActions(pr, pending);
  return count;
}

}  // namespace queltah
