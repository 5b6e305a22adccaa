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

/* Chooses the linear solver of the hydraulic trials of the current project:
 * QT_ORDER_LITERAL (the default) or QT_ORDER_LARGE, the path for networks of
 * tens of thousands of junctions and more, whose heads differ from the
 * literal solver's by rounding only. The choice is kept by the project
 * across TKopen and TKclose until changed and takes effect at the next
 * TKopenH (or TKsolveH). Returns 0, or 251 when the method is neither, or
 * is QT_ORDER_LARGE and the library was built without METIS and OpenBLAS
 * or cannot load OpenBLAS (the choice then stays as it was). OpenBLAS is
 * loaded by the first call that chooses QT_ORDER_LARGE, never before: a
 * host that keeps the default path never loads it. */
QUELTAH_API int QTsetordering(int method);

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
 * never inside a GBK character. */
#define QT_INPUTERROR_SIZE 256

/* The number of input errors the last TKopen found (0 for a file read
 * without error). 250 if count is null. */
QUELTAH_API int QTgetinputerrorcount(int *count);

/* Input error `index` (1 .. count): its code, the 1-based number of the
 * input line it concerns (0 when it concerns no one line, as the checks
 * after reading, whose message names the item), the section's header word
 * ("JUNCTIONS"; "" before the first header), that line as read without its
 * line end, and the report's message line (GBK). Null arguments are
 * skipped. 251 for an index out of range. */
QUELTAH_API int QTgetinputerror(int index, int *code, int *line, char *section, char *text,
                                char *message);

#ifdef __cplusplus
}
#endif

#endif /* QUELTAH_PROJECTS_H */
