/*
 * queltah_projects.h - many projects in one process: projects by handle,
 * one current project per thread.
 *
 * Every TK function of queltah.h acts on the calling thread's current
 * project. A thread that never calls QTuseproject uses the process-wide
 * project, exactly as a host that knows nothing of this header. A host that
 * runs analyses side by side gives each thread a project of its own:
 *
 *   QTproject *p;
 *   QTcreateproject(&p);
 *   QTuseproject(p);             this thread's TK calls now act on p
 *   TKopen(...); ... TKclose();
 *   QTuseproject(NULL);          back to the process-wide project
 *   QTdeleteproject(p);
 *
 * A project may move from thread to thread, but only one thread may call
 * into it at a time; distinct projects share nothing and may run at once.
 *
 * Result codes of these functions: 0 success, and
 *   101  QT_ERR_MEMORY     no memory for a new project
 *   401  QT_ERR_HANDLE     the handle names no live project: deleted, never
 *                          created, or null where a project is needed
 *   402  QT_ERR_INUSE      the project is another thread's current project;
 *                          it is left as it was
 *   403  QT_ERR_ARGUMENT   a required pointer argument is null
 */
#ifndef QUELTAH_PROJECTS_H
#define QUELTAH_PROJECTS_H

#include "queltah.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QT_ERR_MEMORY 101
#define QT_ERR_HANDLE 401
#define QT_ERR_INUSE 402
#define QT_ERR_ARGUMENT 403

/* An opaque project handle. Handles are never reused: a deleted handle
 * stays refused even after new projects are created. */
typedef struct QTproject QTproject;

/* Creates an empty project (no network open) and stores its handle in
 * *project; on failure *project is set to null. 403 if project is null,
 * 101 if memory runs out. The new project is not selected. */
QUELTAH_API int QTcreateproject(QTproject **project);

/* Closes whatever the project has open (as TKclose does: the report gets
 * its closing line, scratch files are removed) and frees it. If it is the
 * calling thread's current project, the thread returns to the process-wide
 * project. 401 for a handle that is not live (null included), 402 if the
 * project is the current project of another thread. */
QUELTAH_API int QTdeleteproject(QTproject *project);

/* Makes a new project, stored in *copy, that holds a copy of the network
 * open in `source` as it is now: its data with every change made since the
 * open, its options and the results of its last solution, the source's
 * solver, thread, confinement, encoding and progress choices, and the input
 * errors of its open. The copy is as a project just opened: its hydraulic
 * and quality analyses are closed, and it runs exactly as the source would
 * run from here. Changes to either leave the other as it is, and the two
 * share no file: the copy opens the source's input file again for itself
 * (TKsaveinpfile copies sections from it), writes its report to reportName
 * (standard output for null or ""), which then begins as after TKopen, and
 * its binary output to outputName (a scratch file for null or ""); its
 * scratch files are its own. The files the network names are named the
 * same: a hydraulics file to use (opened for the copy itself) or to save,
 * and a second report. The new project is not selected; on failure *copy
 * is set to null and nothing stays open. Codes: 403 copy is null, 401
 * source names no live project, 402 it is another thread's current
 * project, 102 it has no network open, 101 no memory, and those of TKopen
 * for the file names (301 two the same, 302 the input cannot be opened
 * again, 303, 304, 305 and 306 for a hydraulics file to use). */
QUELTAH_API int QTcopyproject(QTproject *source, const char *reportName, const char *outputName,
                              QTproject **copy);

/* Makes the project the calling thread's current project; null selects the
 * process-wide project again. 401 for a handle that is not live, 402 for a
 * project that is another thread's current project; the thread's current
 * project is then unchanged. A thread's selection ends with the thread. */
QUELTAH_API int QTuseproject(QTproject *project);

/* Sets the progress callback of the calling thread's current project (null
 * removes it): the texts that TKquelta's callback receives, for a host that
 * drives the steps itself. TKquelta still sets the callback it is given.
 * Returns 0. */
QUELTAH_API int QTsetprogress(TKprogressCallback callback);

/* ---- Solver of the head equations (QTsetordering) ---- */
#define QT_ORDER_LITERAL 0 /* minimum-degree ordering and column solver */
#define QT_ORDER_LARGE 1   /* nested dissection and supernodal solver */
#define QT_ORDER_AUTO 2    /* whichever of the two is predicted faster */

/* Chooses the linear solver of the hydraulic trials of the current project:
 * QT_ORDER_LITERAL (the default), QT_ORDER_LARGE, the path for networks of
 * tens of thousands of junctions and more, whose heads differ from the
 * literal solver's by rounding only, or QT_ORDER_AUTO: at each TKopenH the
 * path predicted to take less time per trial is kept (the literal one when
 * the large path is not available), and QTgetorderingused tells which. The
 * large path's factorisation is built only where the literal one is
 * predicted over 0.1 ms per trial, and the literal ordering is counted only
 * as far as the choice needs (not at all where the large path is predicted
 * far faster). The choice is kept by the project across
 * TKopen and TKclose until changed and takes effect at the next TKopenH (or
 * TKsolveH). Returns 0, or 251 when the method is none of these, or is
 * QT_ORDER_LARGE and the library was built without METIS and OpenBLAS or
 * cannot load OpenBLAS (the choice then stays as it was). OpenBLAS is loaded
 * by the first call that chooses QT_ORDER_LARGE, or under QT_ORDER_AUTO by
 * the first TKopenH that builds the large path's factorisation, never
 * before: a host that keeps the default path never loads it. On the large
 * path, an instant the trials cannot solve or leave unbalanced is solved
 * again from the state it started in with the literal solver, whose result
 * stands. */
QUELTAH_API int QTsetordering(int method);

/* The path the last TKopenH (or TKsolveH) of the network open in the
 * current project took: QT_ORDER_LITERAL or QT_ORDER_LARGE in *method, still
 * after TKcloseH. Returns 0, 250 for a null pointer, or 103 when the
 * hydraulics were not opened since TKopen. */
QUELTAH_API int QTgetorderingused(int *method);

/* Sets the threads the large-network solver may use in the current
 * project: 0 (the default) for as many as the hardware has. Kept like the
 * ordering and taken at the next TKopenH. The same count gives the same
 * results, bit for bit, on every run. The solver makes its BLAS calls on one
 * thread each: it loads OpenBLAS so that it starts no threads of its own,
 * and sets OpenBLAS's thread count to 1 (in a host that loaded OpenBLAS
 * before, that host's calls then run on one thread too). Returns 0, or 251
 * for a negative count. */
QUELTAH_API int QTsetthreads(int count);

/* ---- Tables of the whole network ----
 * Every node's (link's) value of one TKgetnodevalue (TKgetlinkvalue) code,
 * in the same units: values[i - 1] for node i, nodeCount (linkCount)
 * floats. Where the single query refuses an element (a junction's tank
 * level, a node without a source) its entry is NaN. 102 no project open,
 * 250 values null, 251 a code the single query never accepts. */
QUELTAH_API int QTgetnodevalues(int code, float *values);
QUELTAH_API int QTgetlinkvalues(int code, float *values);
/* Every node's (link's) ID, as TKgetnodeid (TKgetlinkid) gives it, in
 * slots of QT_MAXIDTEXT + 1 bytes: node i's ID starts at
 * ids[(i - 1) * (QT_MAXIDTEXT + 1)] and zeros fill its slot after it;
 * ids holds nodeCount (linkCount) slots. 102 no project open, 250 ids
 * null. */
QUELTAH_API int QTgetnodeids(char *ids);
QUELTAH_API int QTgetlinkids(char *ids);

/* ---- Map coordinates ----
 * A node's position and a link's vertices (the points of its drawn path
 * from its start node to its end node), as [COORDINATES] and [VERTICES]
 * give them, in the file's own units. A node without coordinates gives NaN
 * for both. QTsetcoord takes two finite numbers, or two NaNs to remove the
 * position; QTsetvertices replaces every vertex of the link (count 0
 * removes them). Once either is called, TKsaveinpfile writes both sections
 * from memory instead of copying them from the input file.
 * Codes: 102 no project open; 203 bad node index; 204 bad link index;
 * 251 vertex not in 1 .. count; 202 a value that is not finite, or a
 * negative count; 250 a null pointer (x or y with count > 0). */
QUELTAH_API int QTgetcoord(int node, double *x, double *y);
QUELTAH_API int QTsetcoord(int node, double x, double y);
QUELTAH_API int QTgetvertexcount(int link, int *count);
QUELTAH_API int QTgetvertex(int link, int vertex, double *x, double *y);
QUELTAH_API int QTsetvertices(int link, const double *x, const double *y, int count);

/* ---- Options beyond those of queltah.h (TKgetoption, TKsetoption) ----
 * The demand model and its pressures, and two more convergence criteria.
 * TKsetoption refuses with 202 a value that is not finite, a model other
 * than QT_DDA or QT_PDA, a minimum pressure not below the required one, a
 * required pressure not above the minimum, an exponent not above 0, and a
 * negative limit. */
#define QT_DEMANDMODEL 5  /* QT_DDA or QT_PDA */
#define QT_MINPRESSURE 6  /* pressure units: at and below it no demand is delivered */
#define QT_REQPRESSURE 7  /* pressure units: at and above it the full demand is */
#define QT_PRESSEXPON 8   /* e: delivered = demand x ((p - min) / (req - min))^(1/e) */
#define QT_HEADERROR 9    /* head units: largest head-loss error of a link; 0 off */
#define QT_FLOWCHANGE 10  /* flow units: largest flow change of a trial; 0 off */

/* Node value (TKgetnodevalue, QTgetnodevalues) of the last hydraulic
 * solution: a junction's demand less the demand it delivered, in flow
 * units. Under QT_PDA the junction's TK_DEMAND is the delivered demand (its
 * emitter outflow included); under QT_DDA, and for reservoirs and tanks, the
 * deficit is 0. */
#define QT_DEMANDDEFICIT 24

/* Demand models (option QT_DEMANDMODEL) */
#define QT_DDA 0 /* every junction takes its full demand, at any pressure */
#define QT_PDA 1 /* a junction takes the demand its pressure allows */

/* ---- The open project's files ---- */
/* Hydraulics file modes (QTgethydfilemode) */
#define QT_HYD_USE 0     /* read from the file the input names: no hydraulic run */
#define QT_HYD_SAVE 1    /* kept under the name the input gives */
#define QT_HYD_SCRATCH 2 /* a scratch file of the run, removed by TKclose */

/* Longest file name, in bytes; a buffer for QTgetreportfile needs one more. */
#define QT_MAXFILENAME 259

/* Stores how the open project gets its hydraulics file: QT_HYD_USE,
 * QT_HYD_SAVE or QT_HYD_SCRATCH. 250 mode null, 102 no project open. */
QUELTAH_API int QTgethydfilemode(int *mode);

/* Copies the name of the second report file, into which TKreport writes the
 * tables ([REPORT] FILE), or the empty text when there is none, into name
 * (size bytes, the name cut to fit with its terminating zero). 250 name null
 * or size below 1, 102 no project open. */
QUELTAH_API int QTgetreportfile(char *name, int size);

/* ---- Flow units ---- */
/* Longest word or label of QTgetflowunitsinfo, in bytes; a buffer for one
 * needs one more. */
#define QT_MAXUNITSWORD 7

/* The flow units of code `units` (TK_CFS .. TK_CMD, as TKgetflowunits gives
 * them): the word an input file writes ("GPM") and the label of the report's
 * headings ("gpm"), each copied into a buffer of QT_MAXUNITSWORD + 1 bytes,
 * and how many of those units make one cubic foot per second. word, label
 * and perCfs may each be null. Needs no project. 251 for a code out of
 * range. */
QUELTAH_API int QTgetflowunitsinfo(int units, char *word, char *label, double *perCfs);

/* Confinement of the files an input names (HYDRAULICS SAVE and USE,
 * [REPORT] FILE), for inputs from others: with `on` 1, each must lie inside
 * `folder` (null or empty: the folder of the report TKopen is given, the
 * current folder for a report on standard output), links and ".."
 * resolved, else TKopen refuses the input before any such file is opened:
 * 305 for a hydraulics file (whether or not it exists), 301 for a second
 * report. 0 turns it off. Kept by the current project across TKopen and
 * TKclose; takes effect at the next TKopen. 250 for a folder name longer
 * than QT_MAXFILENAME, 251 for `on` other than 0 or 1. */
QUELTAH_API int QTsetconfinement(int on, const char *folder);

/* Files of a project (QTgetfilename) */
#define QT_FILE_HYDRAULICS 0 /* the hydraulics file: used, saved or scratch */
#define QT_FILE_OUTPUT 1     /* the binary output file, named or scratch */
#define QT_FILE_STATISTICS 2 /* the scratch file of the time statistics */

/* Copies the name of one of the current project's files, as it stands (the
 * empty text for a scratch file not made yet or deleted by TKclose), into
 * name (size bytes, cut to fit), so that a host can name it in a message.
 * 250 name null or size below 1, 251 an unknown file code. */
QUELTAH_API int QTgetfilename(int file, char *name, int size);

/* ---- Judging a solved hydraulic instant ---- */
/* Recomputes, with formulas of its own, each junction's continuity, each
 * storage node's balance and each open link's head loss from the heads,
 * flows, statuses and settings the last TKrunH left, and judges them: the
 * criteria a balanced instant solved to the accuracy meets. Meant for an
 * instant TKrunH did not report unbalanced (warning 1). */
typedef struct QTsolutioncheck {
  double accuracy;  /* the project's accuracy, the criteria's measure */
  double flowSum;   /* sum of |flow| over the links, flow units */
  /* The largest continuity residual of a junction (inflow - outflow -
   * demand), beyond the rounding the solved heads carry into the flows,
   * flow units, and its node index (0 when no junction was judged). */
  double imbalance;
  int imbalanceNode;
  /* The flow error implied by the head losses, as a share of flowSum. */
  double flowError;
  /* The names of the criteria failed, joined by ", ": "continuity",
   * "continuity beside a lagging link", "storage balance", "flow error",
   * "held link"; the empty text when the instant passes. */
  char failed[128];
} QTsolutioncheck;

/* Fills check for the current hydraulic instant. 250 check null, 102 no
 * project open, 103 hydraulics not open (TKopenH). */
QUELTAH_API int QTchecksolution(QTsolutioncheck *check);

/* ---- Input errors of the last TKopen ----
 * TKopen (and TKquelta) return 200 for an input file with errors and write
 * each into the report. These give a host the same errors with where they
 * are in the file, until the project's next TKopen (TKclose keeps them).
 * Each text buffer holds QT_INPUTERROR_SIZE bytes; a longer text is cut,
 * never inside a character. The texts are in the host's encoding: GBK, or
 * UTF-8 in a project set to UTF-8 (QTsetencoding). */
#define QT_INPUTERROR_SIZE 256

/* The number of input errors the last TKopen found (0 for a file read
 * without error). 250 if count is null. */
QUELTAH_API int QTgetinputerrorcount(int *count);

/* Input error `index` (1 .. count): its code, the 1-based number of the
 * input line it concerns (0 when it concerns no one line, as the checks
 * after reading, whose message names the item), the section's header word
 * ("JUNCTIONS"; "" before the first header), that line as read without its
 * line end, and the report's message line. Null arguments are
 * skipped. 251 for an index out of range. */
QUELTAH_API int QTgetinputerror(int index, int *code, int *line, char *section, char *text,
                                char *message);

/* ==== Editing the network of the current project ====
 *
 * These calls change the network that TKopen read. Each needs an open
 * project (102 otherwise) and refuses with 109 while a solver is open
 * (between TKopenH and TKcloseH, or TKopenQ and TKcloseQ); a refused call
 * changes nothing. A null pointer for a value the call writes gives 250; a
 * null ID counts as the empty one. IDs are 1 to 31 bytes without a blank,
 * tab, line end, '"' or ';', and do not begin with '[' (else 250).
 *
 * Adding or deleting a node or link drops the hydraulics and results saved
 * before (TKsolveQ and TKreport then need a new TKsolveH and TKsolveQ); a
 * hydraulics file given by TKusehydfile is let go (it is not deleted), so
 * the next TKsolveH computes the hydraulics again.
 *
 * Indices after an edit:
 *   - a new junction gets the index after the last junction, and every
 *     reservoir and tank moves up by one (junctions always come first);
 *   - a new reservoir, tank or link gets the index after the last one;
 *     nothing moves;
 *   - a deletion moves every node or link after the deleted one down by
 *     one; so do the controls and rules deleted with it.
 * Link ends, controls, rules and the trace node follow every move, and
 * TKgetnodeindex / TKgetlinkindex give the new indices at once.
 *
 * TKsaveinpfile writes the edited network, and TKopen of that file gives
 * the same network, element for element by ID, to the precision the file
 * prints. Indices may differ after reopening: the file lists pipes, then
 * pumps, then valves, and reservoirs before tanks.
 */
#define QT_ERR_INCONTROL 404 /* the element is named by a simple control */
#define QT_ERR_INRULE 405    /* the element is named by a rule */
#define QT_ERR_TRACENODE 406 /* the node is the trace node of the quality analysis */
#define QT_ERR_RULEINDEX 407 /* no rule has that index */

/* Modes of QTdeletenode and QTdeletelink. */
#define QT_DELETE_REFUSE 0  /* refuse while a control or rule names the element */
#define QT_DELETE_CASCADE 1 /* delete those controls and rules with it */

/* Adds a node of type TK_JUNCTION, TK_RESERVOIR or TK_TANK and stores its
 * index in *index. The node takes what an input line of its required
 * fields gives, in the project's units: a junction elevation 0 and one
 * demand category of 0 on the default pattern; a reservoir head 0; a tank
 * bottom elevation 0, initial, minimum and maximum level 0, diameter 1 (ft
 * or m), minimum volume 0, no volume curve, complete mixing and the global
 * bulk coefficient. Change them with TKsetnodevalue (a tank: its maximum
 * level, then its level, then its minimum level, as the levels stay in
 * that order). Codes: 0; 102; 109; 215 a node has that ID;
 * 250 bad ID or null index; 251 bad type; 101. */
QUELTAH_API int QTaddnode(const char *id, int type, int *index);

/* Adds a link of type TK_CVPIPE .. TK_GPV from node fromNode to node
 * toNode (IDs) and stores its index in *index. Defaults, in the project's
 * units: a pipe length 1000, diameter 12 in (US) or 300 mm (SI), roughness
 * 100 (H-W), 0.5 millifeet or mm (D-W) or 0.011 (C-M), no minor loss, open,
 * the global reaction coefficients; a pump constant power 1 (hp or kW),
 * speed 1, open (QTsetlinkcurve gives it a head curve); a valve diameter 12
 * in or 300 mm, setting 0, no minor loss, active; a GPV curve 1, open.
 * Codes: 0; 102; 109; 203 an end node is unknown; 206 a GPV in a project
 * without curves; 215 a link has that ID; 219 a PRV, PSV or FCV at a
 * reservoir or tank; 220 a valve the input file's valve rules refuse next
 * to another; 222 both ends the same node; 250 bad ID or null index; 251
 * bad type; 101. */
QUELTAH_API int QTaddlink(const char *id, int type, const char *fromNode, const char *toNode,
                          int *index);

/* Deletes node index with its links. mode QT_DELETE_REFUSE refuses with
 * 404 or 405 when a simple control or a rule names the node or one of its
 * links; QT_DELETE_CASCADE deletes those controls and rules too. Codes: 0;
 * 102; 109; 203 bad index; 223 the last junction; 224 the last reservoir
 * or tank; 251 bad mode; 404; 405; 406 the trace node of a TRACE analysis
 * (in either mode); 101. */
QUELTAH_API int QTdeletenode(int index, int mode);

/* Deletes link index; mode as for QTdeletenode. Codes: 0; 102; 109; 204
 * bad index; 251 bad mode; 404; 405; 101. */
QUELTAH_API int QTdeletelink(int index, int mode);

/* Renames node or link index; its index stays. Giving it its own ID again
 * is accepted. Codes: 0; 102; 109; 203 / 204 bad index; 215 another node
 * (link) has that ID; 250 bad ID. */
QUELTAH_API int QTsetnodeid(int index, const char *id);
QUELTAH_API int QTsetlinkid(int index, const char *id);

/* ---- Pump and valve curves ----
 *
 * QTgetlinkcurve stores in *curve a pump's head curve (0 for a pump of
 * constant power or one given by numbers) or a GPV's head-loss curve.
 * QTsetlinkcurve gives a pump head curve `curve` (its power, if it had one,
 * is dropped; the curve is classified and fitted as after reading) or a
 * GPV its head-loss curve. QTsetpumppower makes a pump one of constant
 * power `power` (hp in US units, kW in SI), power > 0.
 * Codes: 0; 102; 109 (the set functions); 204 bad link; 206 bad curve
 * (QTsetlinkcurve: 1 .. curve count); 250 null curve; 251 a link that is
 * neither pump nor GPV (QTsetpumppower: not a pump); 202 a head curve the
 * pump cannot use, or a power not above 0 (nothing changes). */
QUELTAH_API int QTgetlinkcurve(int link, int *curve);
QUELTAH_API int QTsetlinkcurve(int link, int curve);
QUELTAH_API int QTsetpumppower(int link, float power);

/* ---- Curves ----
 *
 * Curves are numbered 1 .. TKgetcount(TK_CURVECOUNT); their points are in
 * the units of the curve's use, as the input file gives them (pump curves:
 * flow and head; volume curves: level and volume; efficiency curves: flow
 * and percent; GPV curves: flow and head loss).
 * QTaddcurve adds curve `id` at index count + 1 with the one point (1, 1);
 * nothing moves. QTgetcurveindex and QTgetcurveid translate between ID and
 * index (id receives TK_MAXID + 1 bytes at most). QTgetcurvelen gives the
 * number of points. QTgetcurve stores the number of points in *length and
 * writes the first min(*length, maxPoints) of them into x and y (which may
 * be null when maxPoints is 0).
 * QTsetcurve replaces the points with n >= 1 points whose x rise strictly;
 * the pumps that use it as head curve are fitted again and the tanks that
 * use it as volume curve get their volumes again. When one of them cannot
 * use the new points (a pump curve whose heads do not fall, a volume curve
 * that does not span the tank's levels) the curve is left as it was.
 * Codes: 0; 102; 109 (QTaddcurve, QTsetcurve); 206 bad index or unknown
 * ID; 215 a curve has that ID; 250 bad ID or null pointer; 202 fewer than
 * one point, x not rising, a value that is not finite, or a pump or tank
 * that cannot use the points; 101. */
QUELTAH_API int QTaddcurve(const char *id);
QUELTAH_API int QTgetcurveindex(const char *id, int *index);
QUELTAH_API int QTgetcurveid(int index, char *id);
QUELTAH_API int QTgetcurvelen(int index, int *length);
QUELTAH_API int QTgetcurve(int index, int maxPoints, int *length, float *x, float *y);
QUELTAH_API int QTsetcurve(int index, const float *x, const float *y, int n);

/* ---- Rules as text ----
 *
 * A rule's text is its lines as the [RULES] section of an input file holds
 * them, each ending in '\n': "RULE id", "IF ...", "AND ..." or "OR ...",
 * "THEN ...", "AND ...", "ELSE ...", "PRIORITY p". Rules are numbered
 * 1 .. QTgetrulecount and saved in that order; TKsaveinpfile writes them
 * from the rule table once any rule or named element has been edited.
 * QTgetrule copies rule index's text into text (size bytes, cut and
 * zero-terminated) and stores its full length, without the zero, in
 * *length; text may be null when size is 0.
 * QTaddrule reads one rule from text (lines end at '\n'; '\r' is
 * ignored) and adds it at index count + 1. QTdeleterule deletes rule index;
 * later rules move down by one.
 * Codes: 0; 102; 109 (QTaddrule, QTdeleterule); 407 bad index; 250 null
 * pointer, empty text, a text that does not begin with its RULE line, more
 * than one rule, or a line over 254 bytes; 215 a rule has that ID; 201
 * syntax, 202 illegal value, 203 unknown node, 204 unknown link, 207 an
 * action on a check valve, 221 a misplaced clause: the first error of the
 * text, as the input file's reader finds it (201 also for a rule without
 * actions); 101. Nothing changes on an error. */
QUELTAH_API int QTgetrulecount(int *count);
QUELTAH_API int QTgetrule(int index, char *text, int size, int *length);
QUELTAH_API int QTaddrule(const char *text);
QUELTAH_API int QTdeleterule(int index);

/* ---- Text encoding of the host (QTsetencoding) ----
 * The library holds its texts in GBK. A project set to QT_ENCODING_UTF8
 * reads its input file as UTF-8 (past a byte order mark) and takes and gives the host's texts in
 * UTF-8: the IDs and texts passed to and returned by the TK and QT
 * functions, the report, and the input file TKsaveinpfile writes. They are
 * converted to GBK where they enter: an input line, or an ID or text of the
 * host, holding a character GBK has not is refused (201 for the line, 203,
 * 204 or 205 for an ID looked up, 250 for a text given). An ID comes back in
 * up to QT_MAXIDTEXT bytes and its zero (buffers of QT_MAXIDTEXT + 1). The
 * library's own messages (TKgeterror, the progress texts) and the binary
 * output file stay GBK. The choice is kept by the project across TKopen and
 * TKclose until changed; set it before TKopen. Returns 0, or 251 for an
 * encoding that is neither. */
#define QT_ENCODING_GBK 0
#define QT_ENCODING_UTF8 1
#define QT_MAXIDTEXT 46
QUELTAH_API int QTsetencoding(int encoding);

#ifdef __cplusplus
}
#endif

#endif /* QUELTAH_PROJECTS_H */
