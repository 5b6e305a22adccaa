// Placeholder: not built yet.
#include "queltah.h"

extern "C" {
int TKsetcontrol(int control, int type, int link, float setting, int node, float level) { return 102; }
int TKsetnodevalue(int index, int code, float value) { return 102; }
int TKsetlinkvalue(int index, int code, float value) { return 102; }
int TKaddpattern(const char *id) { return 102; }
int TKsetpattern(int pattern, const float *factors, int n) { return 102; }
int TKsetpatternvalue(int pattern, int period, float value) { return 102; }
int TKsettimeparam(int code, int value) { return 102; }
int TKsetoption(int code, float value) { return 102; }
int TKsetqualtype(int qualityType, const char *chemName, const char *chemUnits, const char *traceNodeId) { return 102; }
}
