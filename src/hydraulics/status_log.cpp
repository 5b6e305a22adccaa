// status_log.cpp - the hydraulic status log: the balance and status changes
// of each instant, the trial log, the lines of controls and rules that
// acted, the warnings after each solution and the search for disconnected
// nodes.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

// Turns the solved state of one hydraulic instant into log lines. Most texts are formatted in the
// project's shared message buffer and must be written before the next one is formatted. The status
// report compares current statuses with those kept in the engine from the last report, so it both
// reads and updates that memory. After a solution, runHydraulics calls the status report first if
// it is enabled, then the warning checks. Once a warning is raised, these start the search for
// unsupplied junctions, which ends by tracing a link that borders the supplied part.
constexpr size_t kMsg = sizeof(Project::messageBuffer);
constexpr int kMaxNamedDisconnected = 10;

const char* typeName(const Project& pr, int link) { return linkTypeNames[pr.links[link].type]; }

// Returns an index into nodeKindNames. Nodes are numbered junctions first, then tanks, so with 100
// junctions node 103 is tank record 3. A record with zero area is a reservoir (1), any other a
// tank (2).
int nodeKind(const Project& pr, int node) {
  if (node <= pr.junctionCount) return 0;
  return pr.tanks[node - pr.junctionCount].area == 0.0 ? 1 : 2;
}

// Sends the buffer to the log only when messages are switched on. Status lines call writeLine
// directly and do not depend on that switch.
void writeMessage(Project& pr) {
  if (pr.messagesToReport) writeLine(pr, pr.messageBuffer);
}

// Writes the link of the first path from junction `start` into the part of
// the network that is still supplied (mark 1). A depth-first walk over the
// adjacency lists with an explicit stack, so that deep networks cannot
// exhaust the call stack; mark 2 is a visited node.
void findClosedLink(Project& pr, std::vector<char>& mark, int start) {
  const auto& adjacency = pr.hyd.adjacency;
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({start, 0});
  mark[start] = 2;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& entries = adjacency[f.node];
    if (f.next >= entries.size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before anything is pushed: push_back may move the frames, after
    // which f must not be used.
    const AdjacencyEntry& e = entries[f.next++];
    int j = e.node;
    if (mark[j] == 2) continue;
    if (mark[j] == 1) {
      // Link status is not looked at on this walk, so it crosses closed links too. Only the
      // current node's search ends here; nodes still on the stack go on, so more than one link can
      // be named.
      snprintf(pr.messageBuffer, kMsg, "警告: 系统断开是因为管段 %s", pr.links[e.slot].id);
      writeMessage(pr);
      stack.pop_back();  // nothing more is searched from this node
      continue;
    }
    mark[j] = 2;
    stack.push_back({j, 0});
  }
}

}  // namespace

// Lists only what differs from oldStatus, then stores the new status, so a second call at the same
// state writes no changes. Links occupy entries 1 to linkCount of oldStatus and tanks follow them.
// With trials at 0 the balance line is left out.
void writeStatusReport(Project& pr, int trials, double relativeChange) {
  char ts[32];
  clockTime(ts, pr.hydTime);
  HydraulicEngine& h = pr.hyd;

  if (trials > 0) {
    if (!isBalanced(pr, relativeChange)) {
      snprintf(pr.messageBuffer, kMsg, "%10s: 不平衡， 在 %-d 试算之后 (流量变化 = %-.6f)", ts, trials,
               relativeChange);
    } else {
      snprintf(pr.messageBuffer, kMsg, "%10s: 平衡， 在 %-d 试算之后", ts, trials);
    }
    writeLine(pr, pr.messageBuffer);
  }

  for (int i = 1; i <= pr.tankCount; ++i) {
    const TankRecord& tank = pr.tanks[i];
    int n = tank.node;
    double q = pr.nodeDemand[n];
    // Net inflow decides the status: 0.0005 counts as CLOSED, 0.5 as FILLING and -0.5 as EMPTYING.
    // The dead band keeps tiny residual flows from being logged as changes.
    uint8_t s = std::fabs(q) < 0.001 ? CLOSED : (q > 0.0 ? FILLING : EMPTYING);
    uint8_t& old = h.oldStatus[pr.linkCount + i];
    if (s == old) continue;
    if (tank.area > 0.0) {
      snprintf(pr.messageBuffer, kMsg, "%10s: 水池 %s is %s at %-.2f %s", ts, pr.nodes[n].id, statusTexts[s],
               (pr.nodeHead[n] - pr.nodes[n].elevation) * pr.unitFactors[HEAD], pr.reportFields[HEAD].units);
    } else {
      snprintf(pr.messageBuffer, kMsg, "%10s: 水库 %s is %s", ts, pr.nodes[n].id, statusTexts[s]);
    }
    writeLine(pr, pr.messageBuffer);
    old = s;
  }

  for (int k = 1; k <= pr.linkCount; ++k) {
    uint8_t s = pr.linkStatus[k];
    uint8_t& old = h.oldStatus[k];
    if (s == old) continue;
    // initHydraulics sets oldStatus to the starting status, so at time 0 only links that the first
    // solution or its controls changed appear, and without their former status.
    if (pr.hydTime == 0) {
      snprintf(pr.messageBuffer, kMsg, "%10s: %s %s %s", ts, typeName(pr, k), pr.links[k].id, statusTexts[s]);
    } else {
      snprintf(pr.messageBuffer, kMsg, "%10s: %s %s 变化从 %s 到 %s", ts, typeName(pr, k), pr.links[k].id,
               statusTexts[old], statusTexts[s]);
    }
    writeLine(pr, pr.messageBuffer);
    old = s;
  }
  writeLine(pr, " ");
}

void writeTrialLogHeader(Project& pr) {
  clockTime(pr.clockText, pr.hydTime);
  snprintf(pr.messageBuffer, kMsg, "%10s: 管网平衡:", pr.clockText);
  writeLine(pr, pr.messageBuffer);
}

void writeTrialLogLine(Project& pr, int trial, double relativeChange) {
  snprintf(pr.messageBuffer, kMsg, "            试算 %2d: 相对流量变化 = %-.6f", trial, relativeChange);
  writeLine(pr, pr.messageBuffer);
}

// Equal statuses mean that the caller reports a new setting, which is converted to user units for
// pressure and flow valves. Otherwise the change is written only if it crosses between closed,
// open and active.
void writeStatusChange(Project& pr, int link, int oldStatus, int newStatus) {
  const LinkRecord& l = pr.links[link];
  if (oldStatus == newStatus) {
    double v = pr.linkSetting[link];
    if (l.type == PRV || l.type == PSV || l.type == PBV) v *= pr.unitFactors[PRESSURE];
    if (l.type == FCV) v *= pr.unitFactors[FLOW];
    snprintf(pr.messageBuffer, kMsg, "            %s %s 设置变化到 %-.2f", typeName(pr, link), l.id, v);
    writeLine(pr, pr.messageBuffer);
    return;
  }
  // Any status above CLOSED except ACTIVE counts as OPEN, the rest as CLOSED. A move between two
  // kinds of closed status is therefore not logged.
  auto statusClass = [](int s) { return s == ACTIVE ? ACTIVE : (s > CLOSED ? OPEN : CLOSED); };
  int c1 = statusClass(oldStatus);
  int c2 = statusClass(newStatus);
  if (c1 == c2) return;
  snprintf(pr.messageBuffer, kMsg, "            %s %s 转变从 %s 到 %s", typeName(pr, link), l.id, statusTexts[c1],
           statusTexts[c2]);
  writeLine(pr, pr.messageBuffer);
}

void writeControlAction(Project& pr, int link, int control) {
  const ControlRecord& c = pr.controls[control];
  char ts[32];
  clockTime(ts, pr.hydTime);
  switch (c.type) {
    case TIMER:
    case TIMEOFDAY:
      snprintf(pr.messageBuffer, kMsg, "%10s: %s %s 变化通过计时器控制", ts, typeName(pr, link), pr.links[link].id);
      break;
    case LOWLEVEL:
    case HILEVEL:
      snprintf(pr.messageBuffer, kMsg, "%10s: %s %s 变化通过 %s %s 控制", ts, typeName(pr, link), pr.links[link].id,
               nodeKindNames[nodeKind(pr, c.node)], pr.nodes[c.node].id);
      break;
    default:
      // Returning here keeps an older text in the buffer from being written again.
      return;
  }
  writeLine(pr, pr.messageBuffer);
}

void writeRuleAction(Project& pr, int link, int rule) {
  char ts[32];
  clockTime(ts, pr.hydTime);
  snprintf(pr.messageBuffer, kMsg, "%10s: %s %s 变化，通过规则 %s", ts, typeName(pr, link), pr.links[link].id,
           pr.rules[rule].id);
  writeLine(pr, pr.messageBuffer);
}

// Each check that finds something overwrites flag, so the order of the checks sets the priority:
// negative pressure (6) together with a pump out of range (4) returns 4, though both warnings are
// written. warningCode is left as it was when nothing is found.
int checkWarnings(Project& pr, int trials, double relativeChange) {
  int flag = 0;
  clockTime(pr.clockText, pr.hydTime);
  const char* ts = pr.clockText;

  if (trials > pr.trials && isBalanced(pr, relativeChange)) {
    snprintf(pr.messageBuffer, kMsg, "警告: 在 %s hrs超出了最大试算次数。系统可能不稳定。", ts);
    writeMessage(pr);
    flag = 2;
  }
  // Any junction below its elevation with a demand: looked for by ranges
  // on the trial's threads, the warning being the same whichever it is.
  const auto negative = [&pr](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (pr.nodeHead[i] < pr.nodes[i].elevation && pr.nodeDemand[i] > 0.0) return true;
    }
    return false;
  };
  std::atomic<bool> found{false};
  if (trialThreads(pr) > 1) {
    // Ranges arrive zero-based with an open end, while nodes count from 1: lo 0 and hi 100 become
    // nodes 1 to 100. The threads only set the flag; the message is written once, afterwards,
    // because the buffer is shared.
    parallelRanges(trialThreads(pr), pr.junctionCount, kParallelGrain, [&](int64_t lo, int64_t hi) {
      if (!found && negative(static_cast<int>(lo) + 1, static_cast<int>(hi))) found = true;
    });
  } else {
    found = negative(1, pr.junctionCount);
  }
  if (found) {
    snprintf(pr.messageBuffer, kMsg, "警告: 出现负压于 %s hrs.", ts);
    writeMessage(pr);
    flag = 6;
  }
  for (int v = 1; v <= pr.valveCount; ++v) {
    int k = pr.valves[v];
    if (pr.linkStatus[k] > XFLOW) {
      snprintf(pr.messageBuffer, kMsg, "警告: %s %s %s 于 %s hrs.", typeName(pr, k), pr.links[k].id,
               statusTexts[pr.linkStatus[k]], ts);
      writeMessage(pr);
      flag = 5;
    }
  }
  for (int i = 1; i <= pr.pumpCount; ++i) {
    int k = pr.pumps[i].link;
    int s = pr.linkStatus[k];
    // Only the local copy is reclassified; linkStatus stays unchanged. The flow limit scales with
    // speed: setting 0.8 and maxFlow 10 give 8, so a flow of 9 is reported as XFLOW. A pump that
    // is not running is reported only if its status is already XHEAD.
    if (s > CLOSED) {
      if (pr.linkFlow[k] < 0.0) s = XHEAD;
      else if (pr.linkFlow[k] > pr.linkSetting[k] * pr.pumps[i].maxFlow) s = XFLOW;
    }
    if (s == XHEAD || s == XFLOW) {
      snprintf(pr.messageBuffer, kMsg, "警告: 水泵 %s %s 于 %s hrs.", pr.links[k].id, statusTexts[s], ts);
      writeMessage(pr);
      flag = 4;
    }
  }
  if (trials > pr.trials && !isBalanced(pr, relativeChange)) {
    snprintf(pr.messageBuffer, kMsg, "警告: 在 %s hrs出现系统不平衡。%s", ts,
             pr.extraTrials == -1 ? " EXECUTION HALTED." : "");
    writeMessage(pr);
    flag = 1;
  }
  if (flag > 0) {
    checkDisconnected(pr);
    pr.warningCode = flag;
  }
  return flag;
}

int writeIllConditioning(Project& pr, int node) {
  char ts[32];
  clockTime(ts, pr.hydTime);
  snprintf(pr.messageBuffer, kMsg, "%10s: 系统不良状态在节点 %s", ts, pr.nodes[node].id);
  writeMessage(pr);
  writeStatusReport(pr, 0, 0.0);
  return checkDisconnected(pr);
}

// Returns the number of junctions with a demand that no source reaches. The result is also 0 when
// the adjacency lists are not built or memory runs out, so 0 does not prove that all are
// connected.
int checkDisconnected(Project& pr) {
  int nodeCount = pr.nodeCount;
  const auto& adjacency = pr.hyd.adjacency;
  if (static_cast<int>(adjacency.size()) <= nodeCount) return 0;
  std::vector<int> list;
  std::vector<char> mark;
  try {
    list.reserve(nodeCount + 1);
    mark.assign(nodeCount + 1, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  for (int i = 1; i <= nodeCount; ++i) {
    // Sources are the tanks, the reservoirs and junctions with negative demand, which feed water
    // in.
    if (i > pr.junctionCount || pr.nodeDemand[i] < 0.0) {
      mark[i] = 1;
      list.push_back(i);
    }
  }
  // Breadth-first marking of every node that water can reach.
  for (size_t pos = 0; pos < list.size(); ++pos) {
    // The list grows during the loop, hence the index. A node is marked when it is added, so it
    // enters once and the reserved space suffices.
    int m = list[pos];
    for (const AdjacencyEntry& e : adjacency[m]) {
      int x = e.node;
      int k = e.slot;
      if (mark[x]) continue;
      if (pr.linkStatus[k] <= CLOSED) continue;
      uint8_t type = pr.links[k].type;
      // Check valves and pressure valves pass water from their start node only.
      if ((type == CV || type == PRV || type == PSV) && x == pr.links[k].fromNode) continue;
      mark[x] = 1;
      list.push_back(x);
    }
  }

  clockTime(pr.clockText, pr.hydTime);
  int count = 0;
  int last = 0;
  for (int i = 1; i <= pr.junctionCount; ++i) {
    if (mark[i] || pr.nodeDemand[i] == 0.0) continue;
    ++count;
    if (count <= kMaxNamedDisconnected && pr.messagesToReport) {
      snprintf(pr.messageBuffer, kMsg, "警告: 节点 %s 断开于 %s hrs", pr.nodes[i].id, pr.clockText);
      writeLine(pr, pr.messageBuffer);
    }
    // Keeps the highest-numbered cut-off junction as the start of the link search.
    last = i;
  }
  if (count > 0 && pr.messagesToReport) {
    // With 13 junctions cut off, ten are named and this line counts the other 3.
    if (count > kMaxNamedDisconnected) {
      snprintf(pr.messageBuffer, kMsg, "警告: %d 附加节点断开于 %s hrs", count - kMaxNamedDisconnected,
               pr.clockText);
      writeLine(pr, pr.messageBuffer);
    }
    // Must come after the counting loop, because the walk overwrites marks that the loop reads.
    findClosedLink(pr, mark, last);
  }
  return count;
}

}  // namespace queltah
