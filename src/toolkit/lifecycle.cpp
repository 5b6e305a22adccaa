// Placeholder: not built yet.
#include "queltah.h"

extern "C" {
int TKquelta(const char *inputName, const char *reportName, const char *outputName, TKprogressCallback callback) { return 102; }
int TKopen(const char *inputName, const char *reportName, const char *outputName) { return 102; }
int TKclose(void) { return 102; }
int TKsolveH(void) { return 102; }
int TKsaveH(void) { return 102; }
int TKopenH(void) { return 102; }
int TKinitH(int flag) { return 102; }
int TKrunH(int *time) { return 102; }
int TKnextH(int *step) { return 102; }
int TKcloseH(void) { return 102; }
int TKsavehydfile(const char *name) { return 102; }
int TKusehydfile(const char *name) { return 102; }
int TKsolveQ(void) { return 102; }
int TKopenQ(void) { return 102; }
int TKinitQ(int saveFlag) { return 102; }
int TKrunQ(int *time) { return 102; }
int TKnextQ(int *step) { return 102; }
int TKstepQ(int *timeLeft) { return 102; }
int TKcloseQ(void) { return 102; }
int TKwriteline(const char *line) { return 102; }
int TKreport(void) { return 102; }
int TKresetreport(void) { return 102; }
int TKsetreport(const char *line) { return 102; }
int TKsetstatusreport(int level) { return 102; }
int TKsaveinpfile(const char *name) { return 102; }
}
