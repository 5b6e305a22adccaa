// engine_files.h - the engines' calls into the hydraulics file and the
// output file, through the routines the files layer gave the project when
// it opened them. With no file opened they answer as a missing file does.
#pragma once

#include "network/project.h"
#include "queltah.h"

namespace queltah {

inline int saveHydraulicState(Project& pr, int time) {
  return pr.engineFiles.saveHydState ? pr.engineFiles.saveHydState(pr, time) : TK_ERR_SAVE_RESULTS;
}

inline int saveHydraulicStep(Project& pr, int tstep) {
  return pr.engineFiles.saveHydStep ? pr.engineFiles.saveHydStep(pr, tstep) : TK_ERR_SAVE_RESULTS;
}

// 1 when the record was read in full, else 0.
inline int readHydraulicState(Project& pr, int* time) {
  return pr.engineFiles.readHydState ? pr.engineFiles.readHydState(pr, time) : 0;
}

inline int readHydraulicStep(Project& pr, int* tstep) {
  return pr.engineFiles.readHydStep ? pr.engineFiles.readHydStep(pr, tstep) : 0;
}

inline int saveReportingPeriod(Project& pr, LinkQuality linkQuality) {
  return pr.engineFiles.saveOutputPeriod ? pr.engineFiles.saveOutputPeriod(pr, linkQuality)
                                         : TK_ERR_SAVE_RESULTS;
}

inline int writeOutputEnd(Project& pr) {
  return pr.engineFiles.writeFinalOutput ? pr.engineFiles.writeFinalOutput(pr) : TK_ERR_SAVE_RESULTS;
}

}  // namespace queltah
