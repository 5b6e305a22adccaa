/*
 * queltah.h - public interface of the Queltah water-distribution network
 * simulation library.
 *
 * Every function returns an int result code: 0 success, 1..6 a warning of
 * the hydraulic solution (the call succeeded), above 100 an error whose text
 * TKgeterror returns. Reals cross the interface as 32-bit floats, counts,
 * indices, codes and times (seconds) as 32-bit ints. Indices are 1-based.
 * Values are in the units chosen by the project's input file. Texts are
 * zero-terminated byte strings; the library's own texts are GBK-coded.
 *
 * Null pointers are harmless: a call given a null pointer for a value it
 * writes returns 250 at once, writes nothing and does nothing else; a null
 * text it reads counts as the empty text.
 *
 * The library serves one project at a time from the calling thread.
 */
#ifndef QUELTAH_H
#define QUELTAH_H

#if defined(_WIN32)
#define QUELTAH_API __declspec(dllexport)
#elif defined(__GNUC__)
#define QUELTAH_API __attribute__((visibility("default")))
#else
#define QUELTAH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Library version reported by TKgetversion. */
#define TK_VERSION 20012

/* Longest ID, in bytes. A buffer that receives an ID from TKgetnodeid,
 * TKgetlinkid or TKgetpatternid needs TK_MAXID + 1 bytes (the ID and its
 * terminating zero); only the ID and its zero are written. */
#define TK_MAXID 31

/* ---- Node value codes (TKgetnodevalue, TKsetnodevalue) ---- */
#define TK_ELEVATION 0
#define TK_BASEDEMAND 1
#define TK_PATTERN 2
#define TK_EMITTER 3
#define TK_INITQUAL 4
#define TK_SOURCEQUAL 5
#define TK_SOURCEPAT 6
#define TK_SOURCETYPE 7
#define TK_TANKLEVEL 8
#define TK_DEMAND 9
#define TK_HEAD 10
#define TK_PRESSURE 11
#define TK_QUALITY 12
#define TK_SOURCEMASS 13
#define TK_INITVOLUME 14
#define TK_MIXMODEL 15
#define TK_MIXZONEVOL 16
#define TK_TANKDIAM 17
#define TK_MINVOLUME 18
#define TK_VOLCURVE 19
#define TK_MINLEVEL 20
#define TK_MAXLEVEL 21
#define TK_MIXFRACTION 22
#define TK_TANK_KBULK 23

/* ---- Link value codes (TKgetlinkvalue, TKsetlinkvalue) ---- */
#define TK_DIAMETER 0
#define TK_LENGTH 1
#define TK_ROUGHNESS 2
#define TK_MINORLOSS 3
#define TK_INITSTATUS 4
#define TK_INITSETTING 5
#define TK_KBULK 6
#define TK_KWALL 7
#define TK_FLOW 8
#define TK_VELOCITY 9
#define TK_HEADLOSS 10
#define TK_STATUS 11
#define TK_SETTING 12
#define TK_ENERGY 13

/* ---- Count codes (TKgetcount) ---- */
#define TK_NODECOUNT 0
#define TK_TANKCOUNT 1 /* reservoirs and tanks */
#define TK_LINKCOUNT 2
#define TK_PATCOUNT 3
#define TK_CURVECOUNT 4
#define TK_CONTROLCOUNT 5

/* ---- Option codes (TKgetoption, TKsetoption) ---- */
#define TK_TRIALS 0
#define TK_ACCURACY 1
#define TK_TOLERANCE 2
#define TK_EMITEXPON 3
#define TK_DEMANDMULT 4

/* ---- Time parameter codes (TKgettimeparam, TKsettimeparam) ---- */
#define TK_DURATION 0
#define TK_HYDSTEP 1
#define TK_QUALSTEP 2
#define TK_PATTERNSTEP 3
#define TK_PATTERNSTART 4
#define TK_REPORTSTEP 5
#define TK_REPORTSTART 6
#define TK_RULESTEP 7
#define TK_STATISTIC 8
#define TK_PERIODS 9

/* ---- Node types (TKgetnodetype) ---- */
#define TK_JUNCTION 0
#define TK_RESERVOIR 1
#define TK_TANK 2

/* ---- Link types (TKgetlinktype) ---- */
#define TK_CVPIPE 0
#define TK_PIPE 1
#define TK_PUMP 2
#define TK_PRV 3
#define TK_PSV 4
#define TK_PBV 5
#define TK_FCV 6
#define TK_TCV 7
#define TK_GPV 8

/* ---- Link status values (TKgetlinkvalue TK_STATUS, TK_INITSTATUS) ---- */
#define TK_CLOSED 0
#define TK_OPEN 1

/* ---- Flow units (TKgetflowunits) ---- */
#define TK_CFS 0
#define TK_GPM 1
#define TK_MGD 2
#define TK_IMGD 3
#define TK_AFD 4
#define TK_LPS 5
#define TK_LPM 6
#define TK_MLD 7
#define TK_CMH 8
#define TK_CMD 9

/* ---- Water-quality analysis types (TKgetqualtype, TKsetqualtype) ---- */
#define TK_NONE 0
#define TK_CHEM 1
#define TK_AGE 2
#define TK_TRACE 3

/* ---- Source types (node value TK_SOURCETYPE) ---- */
#define TK_CONCEN 0
#define TK_MASS 1
#define TK_SETPOINT 2
#define TK_FLOWPACED 3

/* ---- Tank mixing models (node value TK_MIXMODEL) ---- */
#define TK_MIX1 0 /* completely mixed */
#define TK_MIX2 1 /* two compartments */
#define TK_FIFO 2
#define TK_LIFO 3

/* ---- Simple control types (TKgetcontrol, TKsetcontrol) ---- */
#define TK_LOWLEVEL 0
#define TK_HILEVEL 1
#define TK_TIMER 2
#define TK_TIMEOFDAY 3

/* ---- Statistic types (time parameter TK_STATISTIC) ---- */
#define TK_SERIES 0 /* no statistic: every reporting period */
#define TK_AVERAGE 1
#define TK_MINIMUM 2
#define TK_MAXIMUM 3
#define TK_RANGE 4

/* ---- Status report levels (TKsetstatusreport) ---- */
#define TK_NOREPORT 0
#define TK_NORMALREPORT 1
#define TK_FULLREPORT 2

/* ---- TKinitH flag: 10 * reinitialise flows + save to the hydraulics file ---- */
#define TK_NOSAVE 0
#define TK_SAVE 1
#define TK_INITFLOW 10
#define TK_SAVE_AND_INIT 11

/* Progress callback of the host: receives one GBK text at a time. */
typedef void (*TKprogressCallback)(char *message);

/* ---- Project lifecycle, run control and report control ---- */
QUELTAH_API int TKquelta(const char *inputName, const char *reportName,
                         const char *outputName, TKprogressCallback callback);
QUELTAH_API int TKopen(const char *inputName, const char *reportName, const char *outputName);
QUELTAH_API int TKclose(void);
QUELTAH_API int TKsolveH(void);
QUELTAH_API int TKsaveH(void);
QUELTAH_API int TKopenH(void);
QUELTAH_API int TKinitH(int flag);
QUELTAH_API int TKrunH(int *time);
QUELTAH_API int TKnextH(int *step);
QUELTAH_API int TKcloseH(void);
QUELTAH_API int TKsavehydfile(const char *name);
QUELTAH_API int TKusehydfile(const char *name);
QUELTAH_API int TKsolveQ(void);
QUELTAH_API int TKopenQ(void);
QUELTAH_API int TKinitQ(int saveFlag);
QUELTAH_API int TKrunQ(int *time);
QUELTAH_API int TKnextQ(int *step);
QUELTAH_API int TKstepQ(int *timeLeft);
QUELTAH_API int TKcloseQ(void);
QUELTAH_API int TKwriteline(const char *line);
QUELTAH_API int TKreport(void);
QUELTAH_API int TKresetreport(void);
QUELTAH_API int TKsetreport(const char *line);
QUELTAH_API int TKsetstatusreport(int level);
QUELTAH_API int TKsaveinpfile(const char *name);

/* ---- Errors ---- */
QUELTAH_API int TKgeterror(int code, char *buffer, int maxlen);

/* ---- Queries ---- */
QUELTAH_API int TKgetversion(int *version);
QUELTAH_API int TKgetcount(int code, int *count);
QUELTAH_API int TKgetoption(int code, float *value);
QUELTAH_API int TKgettimeparam(int code, int *value);
QUELTAH_API int TKgetflowunits(int *code);
QUELTAH_API int TKgetqualtype(int *qualityType, int *traceNode);
QUELTAH_API int TKgetcontrol(int control, int *type, int *link, float *setting, int *node,
                             float *level);
QUELTAH_API int TKgetpatternindex(const char *id, int *index);
QUELTAH_API int TKgetpatternid(int index, char *id);
QUELTAH_API int TKgetpatternlen(int pattern, int *length);
QUELTAH_API int TKgetpatternvalue(int pattern, int period, float *value);
QUELTAH_API int TKgetnodeindex(const char *id, int *index);
QUELTAH_API int TKgetnodeid(int index, char *id);
QUELTAH_API int TKgetnodetype(int index, int *type);
QUELTAH_API int TKgetnodevalue(int index, int code, float *value);
QUELTAH_API int TKgetlinkindex(const char *id, int *index);
QUELTAH_API int TKgetlinkid(int index, char *id);
QUELTAH_API int TKgetlinktype(int index, int *type);
QUELTAH_API int TKgetlinknodes(int link, int *fromNode, int *toNode);
QUELTAH_API int TKgetlinkvalue(int index, int code, float *value);

/* ---- Modifications ---- */
QUELTAH_API int TKsetcontrol(int control, int type, int link, float setting, int node,
                             float level);
QUELTAH_API int TKsetnodevalue(int index, int code, float value);
QUELTAH_API int TKsetlinkvalue(int index, int code, float value);
/* TKaddpattern and TKsetqualtype refuse with 250 an ID, or a chemical's name
 * or units, that an input file could not hold. */
QUELTAH_API int TKaddpattern(const char *id);
QUELTAH_API int TKsetpattern(int pattern, const float *factors, int n);
QUELTAH_API int TKsetpatternvalue(int pattern, int period, float value);
QUELTAH_API int TKsettimeparam(int code, int value);
QUELTAH_API int TKsetoption(int code, float value);
QUELTAH_API int TKsetqualtype(int qualityType, const char *chemName, const char *chemUnits,
                              const char *traceNodeId);

#ifdef __cplusplus
}
#endif

#endif /* QUELTAH_H */
