// text_encoding.cpp - the host's choice of text encoding (network/encoding.h).
#include "network/encoding.h"
#include "network/project.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"

using namespace queltah;

extern "C" {

int QTsetencoding(int encoding) {
  return guarded([&] {
    if (encoding != QT_ENCODING_GBK && encoding != QT_ENCODING_UTF8) return TK_ERR_PARAM_CODE;
    theProject().textEncoding = static_cast<uint8_t>(encoding);
    return 0;
  });
}

}  // extern "C"
