// Placeholder: not built yet.
#include "queltah.h"

extern "C" {
int TKgetversion(int *version) { return 102; }
int TKgetcount(int code, int *count) { return 102; }
int TKgetoption(int code, float *value) { return 102; }
int TKgettimeparam(int code, int *value) { return 102; }
int TKgetflowunits(int *code) { return 102; }
int TKgetqualtype(int *qualityType, int *traceNode) { return 102; }
int TKgetcontrol(int control, int *type, int *link, float *setting, int *node, float *level) { return 102; }
int TKgetpatternindex(const char *id, int *index) { return 102; }
int TKgetpatternid(int index, char *id) { return 102; }
int TKgetpatternlen(int pattern, int *length) { return 102; }
int TKgetpatternvalue(int pattern, int period, float *value) { return 102; }
int TKgetnodeindex(const char *id, int *index) { return 102; }
int TKgetnodeid(int index, char *id) { return 102; }
int TKgetnodetype(int index, int *type) { return 102; }
int TKgetnodevalue(int index, int code, float *value) { return 102; }
int TKgetlinkindex(const char *id, int *index) { return 102; }
int TKgetlinkid(int index, char *id) { return 102; }
int TKgetlinktype(int index, int *type) { return 102; }
int TKgetlinknodes(int link, int *fromNode, int *toNode) { return 102; }
int TKgetlinkvalue(int index, int code, float *value) { return 102; }
}
