// solver_choice.cpp - the host's choice of linear solver and its threads.
#include "hydraulics/hydraulics.h"
#include "network/project.h"
#include "queltah_projects.h"

using namespace queltah;

extern "C" {

// Stores the host's ordering and thread count in the project and reads back the ordering used; a
// refused value leaves the earlier setting unchanged.
int QTsetordering(int method) {
  if (method != QT_ORDER_LITERAL && method != QT_ORDER_LARGE && method != QT_ORDER_AUTO) {
    return TK_ERR_PARAM_CODE;
  }
  // QT_ORDER_AUTO is accepted even when the large path is unavailable.
  if (method == QT_ORDER_LARGE && !largePathAvailable()) return TK_ERR_PARAM_CODE;
  theProject().orderingMethod = method;
  return 0;
}

int QTgetorderingused(int* method) {
  if (method == nullptr) return TK_ERR_FORMAT;
  const Project& pr = theProject();
  // On a negative orderingUsed, *method stays unwritten.
  if (pr.orderingUsed < 0) return TK_ERR_HYD_NOT_INIT;
  *method = pr.orderingUsed;
  return 0;
}

int QTsetthreads(int count) {
  // Zero passes, and no upper limit applies here.
  if (count < 0) return TK_ERR_PARAM_CODE;
  theProject().threadCount = count;
  return 0;
}

}  // extern "C"
