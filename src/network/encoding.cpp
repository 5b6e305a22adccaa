// encoding.cpp - conversion between the library's GBK texts and UTF-8.
#include "network/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "network/texts.h"

namespace queltah {

// One row of 191 trail bytes for each of the 126 lead bytes 0x81 to 0xFE, addressed through
// gbkIndex; a 0 entry marks a pair without a character.
extern const uint16_t kGbkToUnicode[126 * 191];
extern const int kUnicodeToGbkCount;
// Pairs of code point and GBK value, the lead byte in the high half. They must ascend by code
// point, because utf8ToGbk finds them by binary search.
extern const uint16_t kUnicodeToGbk[][2];

namespace {

constexpr int kTrails = 191;  // 0x40 .. 0xFE

// Returns -1 for bytes outside the table, so test the result before indexing. The pair 0xB0 0xA1
// gives 47 * 191 + 97 = 9074.
int gbkIndex(unsigned lead, unsigned trail) {
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return -1;
  return static_cast<int>((lead - 0x81) * kTrails + (trail - 0x40));
}

// Three bytes are the longest form needed, since gbkToUtf8 passes 16-bit table values: 0x4E2D
// becomes E4 B8 AD.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of UTF-8 text at p (advanced past it); false for a
// malformed sequence.
bool nextCodePoint(const unsigned char*& p, uint32_t* c) {
  const unsigned b = *p;
  int more;
  uint32_t value;
  if (b < 0x80) { *c = b; ++p; return true; }
  if (b >= 0xC2 && b <= 0xDF) { more = 1; value = b & 0x1F; }
  else if (b >= 0xE0 && b <= 0xEF) { more = 2; value = b & 0x0F; }
  else if (b >= 0xF0 && b <= 0xF4) { more = 3; value = b & 0x07; }
  else return false;
  for (int k = 1; k <= more; ++k) {
    // The terminating zero is no continuation byte, so a sequence cut off by the end of the text
    // fails here before anything beyond it is read.
    if ((p[k] & 0xC0) != 0x80) return false;
    value = value << 6 | (p[k] & 0x3F);
  }
  // Indexed by the number of continuation bytes, to refuse overlong forms: E0 80 80 decodes to 0,
  // below the 0x800 that three bytes must reach.
  static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < smallest[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  p += more + 1;
  *c = value;
  return true;
}

}  // namespace

std::string gbkToUtf8(const char* text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
      continue;
    }
    if (p[1] == 0) break;  // a lead byte cut off at the end
    const int at = gbkIndex(p[0], p[1]);
    const uint16_t c = at >= 0 ? kGbkToUnicode[at] : 0;
    if (c == 0) {
      out += '?';
      // Only the bad byte is skipped, so the next one is read afresh: 0xFF 0x41 gives "?A".
      ++p;
      continue;
    }
    appendUtf8(out, c);
    p += 2;
  }
  return out;
}

bool utf8ToGbk(const char* text, std::string& out) {
  out.clear();
  const uint16_t(*first)[2] = kUnicodeToGbk;
  const uint16_t(*last)[2] = kUnicodeToGbk + kUnicodeToGbkCount;
  bool ok = true;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    uint32_t c;
    if (!nextCodePoint(p, &c)) {
      out += '?';
      // A failed nextCodePoint leaves p in place, so this step keeps the loop moving; a truncated
      // E4 B8 yields two question marks.
      ++p;
      ok = false;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto* it = std::lower_bound(first, last, c,
                                      [](const uint16_t* entry, uint32_t v) { return entry[0] < v; });
    if (c > 0xFFFF || it == last || (*it)[0] != c) {
      out += '?';
      ok = false;
      continue;
    }
    out += static_cast<char>((*it)[1] >> 8);
    out += static_cast<char>((*it)[1] & 0xFF);
  }
  return ok;
}

// In a GBK project only the pointer is kept, so the caller's text must outlive this object. A null
// text stays null with ok() true.
HostText::HostText(const Project& pr, const char* text) : raw_(text) {
  if (!hostUsesUtf8(pr) || text == nullptr) return;
  converted_ = true;
  ok_ = utf8ToGbk(text, text_);
}

void copyIdToHost(const Project& pr, const char* id, char* buffer) {
  const size_t n = strnlen(id, kMaxIdLength);
  if (!hostUsesUtf8(pr)) {
    copyCut(buffer, n + 1, id);
    return;
  }
  const std::string gbk(id, n);
  copyCut(buffer, kMaxIdTextLength + 1, gbkToUtf8(gbk.c_str()).c_str());
}

void copyCutGbk(char* target, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  while (text[n] != '\0') {
    const bool lead = static_cast<unsigned char>(text[n]) >= 0x81 && text[n + 1] != '\0';
    const size_t width = lead ? 2 : 1;
    // The scan runs from the start because a trail byte can look like a lead. With size 4 and two
    // two-byte characters, the second does not fit in 3 bytes and n stays 2.
    if (n + width > size - 1) break;
    n += width;
  }
  std::memcpy(target, text, n);
  target[n] = '\0';
}

void copyTextToHost(const Project& pr, const char* text, char* buffer, size_t size) {
  if (!hostUsesUtf8(pr)) {
    copyCutGbk(buffer, size, text);
    return;
  }
  if (size == 0) return;
  const std::string utf8 = gbkToUtf8(text);
  size_t n = std::min(utf8.size(), size - 1);
  // Back off the continuation bytes of a character the cut would split.
  while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = '\0';
}

}  // namespace queltah
