// texts.h - the report's line writer, the clock-time format, the word
// tables and the bounded copy of a text, shared by every layer.
#pragma once

#include <cstddef>

#include "network/project.h"

namespace queltah {

extern const char* const linkTypeNames[];    // by LinkType
extern const char* const statusTexts[];      // by StatusCode
extern const char* const nodeKindNames[];    // junction, reservoir, tank
extern const char* const headlossNames[];    // by HeadlossFormula
extern const char* const statisticNames[];   // by StatisticType
extern const char* const quantityHeadings[]; // by Quantity, 21 entries

// Flow units by FlowUnits code: the word of input files, the label of the
// report's headings, and how many units make one cfs.
struct FlowUnitRecord {
  const char* word;
  const char* label;
  double perCfs;
};
constexpr int kFlowUnitsCount = 10;
extern const FlowUnitRecord flowUnitTable[kFlowUnitsCount];

// Writes one report line (pages are broken at the page size): negative on a
// failed write, which is noted for the call that lost it.
int writeLine(Project& pr, const char* text);
// Writes GBK text into the report as it is, in the host's encoding; negative
// on a failed write. Only the report heading bypasses writeLine.
int writeReportText(Project& pr, const char* text);
char* clockTime(char* buffer, long seconds);  // "%01d:%02d:%02d"
// Copies at most size - 1 bytes of text (null: the empty text) into target
// and terminates the copy; the bytes after it are left as they were.
void copyCut(char* target, size_t size, const char* text);

}  // namespace queltah
