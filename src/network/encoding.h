// encoding.h - the text encoding of a project's host side. The library holds
// every text in GBK (its own texts and those of the network); a project set
// to UTF-8 (QTsetencoding) reads its input file and takes the host's IDs and
// texts in UTF-8, converting them to GBK where they enter, and gives IDs back,
// writes the report and saves the input file in UTF-8, converting where
// they leave. The conversion uses the GBK table alone (network/gbk_table.cpp).
#pragma once

#include <string>

#include "network/project.h"

namespace queltah {

constexpr uint8_t kTextGbk = 0;
constexpr uint8_t kTextUtf8 = 1;

inline bool hostUsesUtf8(const Project& pr) { return pr.textEncoding == kTextUtf8; }

// GBK text as UTF-8. A byte that starts no GBK character becomes '?', and a
// lead byte cut off at the end is dropped, so that n bytes of GBK never
// take more than 3n/2 bytes of UTF-8.
std::string gbkToUtf8(const char* text);
// UTF-8 text as GBK; false when it is not UTF-8 or a character has no GBK
// form (such characters become '?').
bool utf8ToGbk(const char* text, std::string& out);

// A text from the host as the library holds it: the text itself in a GBK
// project, its GBK form in a UTF-8 project (ok() false when it has none).
class HostText {
 public:
  HostText(const Project& pr, const char* text);
  const char* c_str() const { return converted_ ? text_.c_str() : raw_; }
  bool ok() const { return ok_; }

 private:
  const char* raw_;
  std::string text_;
  bool converted_ = false;
  bool ok_ = true;
};

// Copies a library text (an ID) into a host buffer, in the host's encoding:
// at most kMaxIdLength bytes in GBK, or their UTF-8 form (at most
// kMaxIdTextLength bytes), and the terminating zero.
void copyIdToHost(const Project& pr, const char* id, char* buffer);
constexpr int kMaxIdTextLength = 46;  // 15 two-byte characters and one byte, as UTF-8

// Copies at most size - 1 bytes of GBK text into target, never cutting a
// character (a byte from 0x81 up leads a two-byte one), and terminates it.
void copyCutGbk(char* target, size_t size, const char* text);
// Copies a library text into a host buffer of `size` bytes in the host's
// encoding, cut on a character boundary to at most size - 1 bytes, and
// terminates it.
void copyTextToHost(const Project& pr, const char* text, char* buffer, size_t size);

}  // namespace queltah
