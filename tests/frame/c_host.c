/* A host written in C99: the public headers compile as C, and the shared
 * library links and answers without a project. Exits non-zero on a fault. */
#include <stdio.h>
#include <string.h>

#include "queltah.h"
#include "queltah_projects.h"

/* Each failed check adds one here and the run goes on, so a single run names every fault on stderr
   before main turns the count into the exit status. The TK calls run first, on the process-wide
   project with no network open. A created project handle is then selected, left and deleted, in
   that order. */
static int failures = 0;

static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "c_host: %s\n", what);
    ++failures;
  }
}

int main(void) {
  char text[80];
  int version = 0;
  /* Starts at 99 so that the later check for 0 proves the refused TKrunH wrote its out-value. */
  int t = 99;
  expect(TKgeterror(302, text, (int)sizeof text) == 0, "TKgeterror(302) returns 0");
  expect(strstr(text, "302") != NULL, "TKgeterror(302) copies the text of 302");
  expect(TKgeterror(999, text, (int)sizeof text) == 251 && text[0] == '\0',
         "TKgeterror(999) gives 251 and no text");
  expect(TKgetversion(&version) == 0 && version == TK_VERSION, "TKgetversion gives 20012");
  expect(TKopen("no such input file.inp", "", "") == 302, "TKopen of a missing file gives 302");
  expect(TKrunH(&t) == 103 && t == 0, "TKrunH before TKopenH gives 103 and time 0");
  expect(TKsetstatusreport(3) == 202, "TKsetstatusreport(3) gives 202");
  expect(TKclose() == 0, "TKclose gives 0");
  {
    QTproject* project = NULL;
    expect(QTcreateproject(&project) == 0 && project != NULL, "QTcreateproject gives a handle");
    expect(QTuseproject(project) == 0, "QTuseproject selects it");
    expect(QTsetprogress(NULL) == 0, "QTsetprogress gives 0");
    /* The handle is deselected before the delete, so the project being deleted is not the current
       one. */
    expect(QTuseproject(NULL) == 0, "QTuseproject(NULL) selects the process-wide project");
    expect(QTdeleteproject(project) == 0, "QTdeleteproject gives 0");
    expect(QTuseproject(project) == QT_ERR_HANDLE, "a deleted handle gives QT_ERR_HANDLE");
  }
  if (failures == 0) printf("c_host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
