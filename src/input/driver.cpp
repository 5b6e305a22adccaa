// driver.cpp - the input driver: defaults, the reading pass, data
// adjustment, tank checks, unit conversion and the check of the converted
// link values.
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

}  // namespace queltah
