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
 *
 * Each declaration below says what the call does and every code it
 * returns; docs/api.md is the full reference, with the units of every
 * value code and the state each call needs.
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

/* TK_VERSION, the version TKgetversion reports, and TK_VERSION_TEXT. */
#include "queltah_version.h"

/* Longest ID, in bytes. A buffer that receives an ID from TKgetnodeid,
 * TKgetlinkid or TKgetpatternid needs TK_MAXID + 1 bytes (the ID and its
 * terminating zero); only the ID and its zero are written. */
#define TK_MAXID 31

/* ---- Result codes ----
 * 0 is success. Warnings (1..6) mean the call succeeded but the hydraulic
 * solution has a fault; the run goes on. Errors (above 100) stop the call;
 * TKgeterror returns the text of each. */
#define TK_WARN_UNBALANCED 1        /* the system is hydraulically unbalanced */
#define TK_WARN_UNSTABLE 2          /* the system may be hydraulically unstable */
#define TK_WARN_DISCONNECTED 3      /* the system is disconnected */
#define TK_WARN_PUMP_DELIVERY 4     /* a pump cannot deliver its flow or head */
#define TK_WARN_VALVE_DELIVERY 5    /* a valve cannot deliver its flow */
#define TK_WARN_NEGATIVE_PRESSURE 6 /* the system has negative pressures */

/* System errors: memory, call order, solver failure. */
#define TK_ERR_MEMORY 101            /* not enough memory */
#define TK_ERR_NO_NETWORK 102        /* no network data: no project open */
#define TK_ERR_HYD_NOT_INIT 103      /* hydraulics not initialised */
#define TK_ERR_NO_HYDRAULICS 104     /* no hydraulics for the quality analysis */
#define TK_ERR_QUAL_NOT_INIT 105     /* water quality not initialised */
#define TK_ERR_NO_RESULTS 106        /* no results saved to report */
#define TK_ERR_HYD_FROM_FILE 107     /* hydraulics come from an external file */
#define TK_ERR_HYD_ACTIVE 108        /* no external file while hydraulics are open */
#define TK_ERR_SOLVER_ACTIVE 109     /* no time parameter change while a solver is open */
#define TK_ERR_HYD_SOLVE 110         /* the network's hydraulic equations cannot be solved */
#define TK_ERR_QUAL_SOLVE 120        /* the quality transport equations cannot be solved */

/* Input errors: input file content and function arguments. */
#define TK_ERR_INPUT 200             /* the input file has one or more errors */
#define TK_ERR_SYNTAX 201            /* syntax error in an input line */
#define TK_ERR_ILLEGAL_VALUE 202     /* an item holds an illegal numeric value */
#define TK_ERR_UNDEF_NODE 203        /* an item refers to an undefined node */
#define TK_ERR_UNDEF_LINK 204        /* an item refers to an undefined link */
#define TK_ERR_UNDEF_PATTERN 205     /* an item refers to an undefined time pattern */
#define TK_ERR_UNDEF_CURVE 206       /* an item refers to an undefined curve */
#define TK_ERR_CONTROL_CV 207        /* an item tries to control a check valve */
#define TK_ERR_DATA_UNDEF_NODE 208   /* data given for an undefined node */
#define TK_ERR_NODE_VALUE 209        /* an illegal value for a node */
#define TK_ERR_DATA_UNDEF_LINK 210   /* data given for an undefined link */
#define TK_ERR_LINK_VALUE 211        /* an illegal value for a link */
#define TK_ERR_UNDEF_TRACE_NODE 212  /* the trace node is undefined */
#define TK_ERR_OPTION_VALUE 213      /* an illegal option value */
#define TK_ERR_LINE_TOO_LONG 214     /* an input line has too many characters */
#define TK_ERR_DUPLICATE_ID 215      /* an ID is a duplicate */
#define TK_ERR_UNDEF_PUMP 216        /* data given for an undefined pump */
#define TK_ERR_PUMP_DATA 217         /* unreasonable data for a pump */
#define TK_ERR_TANK_LINK 219         /* a valve illegally connected to a tank */
#define TK_ERR_VALVE_LINK 220        /* a valve illegally connected to another valve */
#define TK_ERR_MISPLACED_CLAUSE 221  /* a misplaced clause in a rule */
#define TK_ERR_SAME_END_NODES 222    /* a link has the same start and end node */
#define TK_ERR_TOO_FEW_NODES 223     /* not enough nodes: no junction */
#define TK_ERR_NO_TANKS 224          /* no reservoir or tank */
#define TK_ERR_TANK_LEVELS 225       /* unreasonable lowest/highest tank levels */
#define TK_ERR_NO_PUMP_CURVE 226     /* a pump has no head curve */
#define TK_ERR_PUMP_CURVE 227        /* a pump has an unreasonable head curve */
#define TK_ERR_CURVE_X 230           /* a curve's x values do not increase */
#define TK_ERR_UNCONNECTED_NODE 233  /* a node is not connected */
#define TK_ERR_UNDEF_SOURCE 240      /* an undefined source */
#define TK_ERR_UNDEF_CONTROL 241     /* an undefined control */
#define TK_ERR_FORMAT 250            /* a function argument has an illegal format */
#define TK_ERR_PARAM_CODE 251        /* a function argument is an illegal parameter code */

/* File errors. */
#define TK_ERR_SAME_FILES 301        /* two files have the same name */
#define TK_ERR_OPEN_INPUT 302        /* the input file cannot be opened */
#define TK_ERR_OPEN_REPORT 303       /* the report file cannot be opened */
#define TK_ERR_OPEN_OUTPUT 304       /* the binary output file cannot be opened */
#define TK_ERR_OPEN_HYDFILE 305      /* the hydraulics file cannot be opened */
#define TK_ERR_HYDFILE_MISMATCH 306  /* the hydraulics file does not match the network */
#define TK_ERR_READ_HYDFILE 307      /* the hydraulics file cannot be read */
#define TK_ERR_SAVE_RESULTS 308      /* results cannot be saved to a file */
#define TK_ERR_WRITE_REPORT 309      /* results cannot be written to the report */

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
/* A whole analysis: TKopen, TKsolveH (unless hydraulics come from a file),
 * TKsolveQ, TKreport, TKclose; callback (may be null) gets the progress
 * texts. Returns the first error of those steps or the run's warning. */
QUELTAH_API int TKquelta(const char *inputName, const char *reportName,
                         const char *outputName, TKprogressCallback callback);
/* Opens a project: reads and checks inputName. An empty reportName writes
 * the report to standard output, an empty outputName uses a scratch file.
 * 0; 200 input errors; 223 no junction; 224 no reservoir or tank; 301 two
 * names the same file; 302 input, 303 report cannot be opened; 305/306 the
 * USE hydraulics file cannot be opened / does not match; 101. */
QUELTAH_API int TKopen(const char *inputName, const char *reportName, const char *outputName);
/* Ends the project and removes its scratch files. Always 0. */
QUELTAH_API int TKclose(void);
/* A whole hydraulic run saved to the hydraulics file. 0 or the last warning
 * 1..6; 102; 107 hydraulics from a file; 110 not solvable; 305, 308; 101. */
QUELTAH_API int TKsolveH(void);
/* Writes saved hydraulics to the output file without quality, for TKreport.
 * 0; 102; 104 no saved hydraulics; 304, 307, 308. */
QUELTAH_API int TKsaveH(void);
/* Opens the hydraulic solver. 0; 102; 107; 101. */
QUELTAH_API int TKopenH(void);
/* Starts a hydraulic run; flag = 10 x (reset flows) + (save to the
 * hydraulics file). 0; 103 hydraulics not open; 305. */
QUELTAH_API int TKinitH(int flag);
/* Solves the current instant; *time its time (s). 0 or a warning 1..6;
 * 103; 110; 250 time null. */
QUELTAH_API int TKrunH(int *time);
/* Advances to the next hydraulic event; *step (s), 0 at the end. 0; 103;
 * 308; 250. */
QUELTAH_API int TKnextH(int *step);
/* Closes the hydraulic solver. 0; 102. */
QUELTAH_API int TKcloseH(void);
/* Copies the saved hydraulics file to name. 0; 104; 301 another file of
 * the project; 305 cannot be created; 308. */
QUELTAH_API int TKsavehydfile(const char *name);
/* Takes the hydraulics from file name. 0; 102; 108 hydraulics open; 305
 * cannot be opened; 306 does not match the network. */
QUELTAH_API int TKusehydfile(const char *name);
/* A whole quality run over saved hydraulics, results to the output file.
 * 0; 102; 104; 304, 307, 308; 101. */
QUELTAH_API int TKsolveQ(void);
/* Opens the quality solver. 0; 102; 104 no saved hydraulics; 101. */
QUELTAH_API int TKopenQ(void);
/* Starts a quality run; saveFlag 1 saves results. 0; 105 quality not
 * open; 304. */
QUELTAH_API int TKinitQ(int saveFlag);
/* Hydraulics of the current time for quality; *time (s). 0; 105; 307; 308; 250. */
QUELTAH_API int TKrunQ(int *time);
/* Advances quality to the next hydraulic time; *step (s), 0 at the end.
 * 0; 105; 307; 308; 250. */
QUELTAH_API int TKnextQ(int *step);
/* Advances quality one quality step; *timeLeft (s), 0 at the end. 0; 105;
 * 307; 308; 250. */
QUELTAH_API int TKstepQ(int *timeLeft);
/* Closes the quality solver. 0; 102. */
QUELTAH_API int TKcloseQ(void);
/* Writes one report line. 0; 102. */
QUELTAH_API int TKwriteline(const char *line);
/* Writes the result report. 0; 106 no saved results; 301; 303; 309. */
QUELTAH_API int TKreport(void);
/* Restores the report options to their defaults. 0; 102. */
QUELTAH_API int TKresetreport(void);
/* Applies one [REPORT] line. 0; 102; 250 too long or refused. */
QUELTAH_API int TKsetreport(const char *line);
/* Status log level TK_NOREPORT .. TK_FULLREPORT; no project needed. 0; 202. */
QUELTAH_API int TKsetstatusreport(int level);
/* Writes the network in memory as an input file that reopens to it (by ID).
 * 0; 102; 301 another file of the project; 308 cannot be written. */
QUELTAH_API int TKsaveinpfile(const char *name);

/* ---- Errors ---- */
/* The GBK text of a code into buffer (maxlen bytes, cut to fit); no
 * project needed. 0; 251 a code without a text. */
QUELTAH_API int TKgeterror(int code, char *buffer, int maxlen);

/* ---- Queries ---- */
/* The library's version, TK_VERSION; no project needed. 0; 250. */
QUELTAH_API int TKgetversion(int *version);
/* A count, TK_NODECOUNT .. TK_CONTROLCOUNT. 0; 102; 251. */
QUELTAH_API int TKgetcount(int code, int *count);
/* An option, TK_TRIALS .. TK_DEMANDMULT or QT_ options. 0; 102; 251. */
QUELTAH_API int TKgetoption(int code, float *value);
/* A time parameter in s, TK_DURATION .. TK_PERIODS. 0; 102; 251. */
QUELTAH_API int TKgettimeparam(int code, int *value);
/* TK_CFS .. TK_CMD. 0; 102. */
QUELTAH_API int TKgetflowunits(int *code);
/* TK_NONE .. TK_TRACE and the trace node (0 unless TRACE). 0; 102. */
QUELTAH_API int TKgetqualtype(int *qualityType, int *traceNode);
/* Simple control c: type, link (0 disabled), setting, node (0 for time
 * controls), level (tank: height; junction: pressure; time: s). 0; 102; 241. */
QUELTAH_API int TKgetcontrol(int control, int *type, int *link, float *setting, int *node,
                             float *level);
/* The index of pattern id. 0; 102; 205 unknown ID (index 0). */
QUELTAH_API int TKgetpatternindex(const char *id, int *index);
/* The ID of pattern index into id (TK_MAXID + 1 bytes). 0; 102; 205. */
QUELTAH_API int TKgetpatternid(int index, char *id);
/* The number of multipliers of a pattern. 0; 102; 205. */
QUELTAH_API int TKgetpatternlen(int pattern, int *length);
/* Multiplier of period 1..length. 0; 102; 205; 251 bad period. */
QUELTAH_API int TKgetpatternvalue(int pattern, int period, float *value);
/* The index of node id. 0; 102; 203 unknown ID (index 0). */
QUELTAH_API int TKgetnodeindex(const char *id, int *index);
/* The ID of node index into id (TK_MAXID + 1 bytes). 0; 102; 203. */
QUELTAH_API int TKgetnodeid(int index, char *id);
/* TK_JUNCTION, TK_RESERVOIR or TK_TANK. 0; 102; 203. */
QUELTAH_API int TKgetnodetype(int index, int *type);
/* A node value code TK_ELEVATION .. TK_TANK_KBULK in the project's units
 * (docs/api.md lists them). 0; 102; 203; 240 no source; 251. */
QUELTAH_API int TKgetnodevalue(int index, int code, float *value);
/* The index of link id. 0; 102; 204 unknown ID (index 0). */
QUELTAH_API int TKgetlinkindex(const char *id, int *index);
/* The ID of link index into id (TK_MAXID + 1 bytes). 0; 102; 204. */
QUELTAH_API int TKgetlinkid(int index, char *id);
/* TK_CVPIPE .. TK_GPV. 0; 102; 204. */
QUELTAH_API int TKgetlinktype(int index, int *type);
/* Start and end node indices. 0; 102; 204. */
QUELTAH_API int TKgetlinknodes(int link, int *fromNode, int *toNode);
/* A link value code TK_DIAMETER .. TK_ENERGY in the project's units. 0;
 * 102; 204; 251. */
QUELTAH_API int TKgetlinkvalue(int index, int code, float *value);

/* ---- Modifications ---- */
/* Sets simple control c (link 0 disables it), units as TKgetcontrol. 0;
 * 102; 241; 204; 207 a check valve; 251; 203; 202. */
QUELTAH_API int TKsetcontrol(int control, int type, int link, float setting, int node,
                             float level);
/* Sets a node value code. 0; 102; 203; 202 illegal value; 205 bad pattern;
 * 251 a code that cannot be set; 101. */
QUELTAH_API int TKsetnodevalue(int index, int code, float value);
/* Sets a link value code. 0; 102; 204; 202 illegal value; 207 status of a
 * check valve; 251. */
QUELTAH_API int TKsetlinkvalue(int index, int code, float value);
/* A pattern of one multiplier 1.0 at index count + 1. 0; 102; 215; 250 an
 * ID an input file could not hold (TKsetqualtype too, for a chemical's name
 * or units); 101. */
QUELTAH_API int TKaddpattern(const char *id);
/* Replaces a pattern's n multipliers. 0; 102; 205; 202; 101. */
QUELTAH_API int TKsetpattern(int pattern, const float *factors, int n);
/* Sets one multiplier, period 1..length. 0; 102; 205; 251 bad period; 202. */
QUELTAH_API int TKsetpatternvalue(int pattern, int period, float value);
/* A time parameter in s. 0; 102; 109 a solver open; 202; 251. */
QUELTAH_API int TKsettimeparam(int code, int value);
/* Sets an option (codes as TKgetoption). 0; 102; 202 out of range; 251. */
QUELTAH_API int TKsetoption(int code, float value);
/* The quality analysis TK_NONE .. TK_TRACE, with the chemical's name and
 * units or the trace node's ID. 0; 102; 251; 203 unknown trace node; 250. */
QUELTAH_API int TKsetqualtype(int qualityType, const char *chemName, const char *chemUnits,
                              const char *traceNodeId);

#ifdef __cplusplus
}
#endif

#endif /* QUELTAH_H */
