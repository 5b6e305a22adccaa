// driver.cpp - the input driver: defaults, the reading pass, data
// adjustment, tank checks, unit conversion and the checks of the tank
// values and converted link values.
#include <cstdio>

#include "input/input.h"
#include "network/network.h"
#include "network/texts.h"

namespace queltah {

int getNetworkData(Project& pr) {
  setDefaults(pr);
  setReportDefaults(pr);
  if (pr.inputFile != nullptr) std::rewind(pr.inputFile);
  int code = readInputData(pr);
  if (code == 0) {
    adjustData(pr);
    initUnits(pr);
    code = checkTanks(pr);
  }
  if (code == 0) code = checkTankValues(pr);
  if (code == 0) convertUnits(pr);
  if (code == 0) code = checkLinkValues(pr);
  return code;
}

// 211 for every link whose held values are not usable: 0 or 200.
int checkLinkValues(Project& pr) {
  int result = 0;
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& link = pr.links[k];
    if (linkValuesUsable(link)) continue;
    std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, inputErrorFormat(TK_ERR_LINK_VALUE),
                  sectionNames[link.type <= PIPE ? S_PIPES : S_VALVES], link.id);
    writeLine(pr, pr.messageBuffer);
    noteInputError(pr, TK_ERR_LINK_VALUE, link.type <= PIPE ? "PIPES" : "VALVES", 0, nullptr, pr.messageBuffer);
    writeLine(pr, "");
    result = TK_ERR_INPUT;
  }
  return result;
}

// 209 for every tank whose diameter and volumes, as read, give no usable
// cross-section or volume: 0 or 200.
int checkTankValues(Project& pr) {
  int result = 0;
  for (int i = 1; i <= pr.tankCount; ++i) {
    const TankRecord& tank = pr.tanks[i];
    if (tank.area == 0.0 || tankValuesUsable(pr, tank)) continue;  // a reservoir, or a sound tank
    const char* id = pr.nodes[tank.node].id;
    std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, inputErrorFormat(TK_ERR_NODE_VALUE), sectionNames[S_TANKS],
                  id);
    writeLine(pr, pr.messageBuffer);
    noteInputError(pr, TK_ERR_NODE_VALUE, "TANKS", 0, nullptr, pr.messageBuffer);
    writeLine(pr, "");
    result = TK_ERR_INPUT;
  }
  return result;
}

}  // namespace queltah
