// gbk_table.cpp - writes src/network/gbk_table.cpp: the Unicode code point of
// every GBK double-byte character as the C library's iconv converts it (the
// converter behind GCC's -fexec-charset=GBK, so the table agrees with the
// library's own texts). The library converts with the table alone.
//
//   gbk_table > src/network/gbk_table.cpp
#include <iconv.h>

#include <cstdint>
#include <cstdio>

int main() {
  iconv_t cd = iconv_open("UTF-32LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("gbk_table: iconv_open");
    return 1;
  }
  std::printf(
      "// gbk_table.cpp - written by tools/gbk_table: the Unicode code point of\n"
      "// every GBK double-byte character, at (lead - 0x81) * 191 + (trail - 0x40),\n"
      "// as the C library's iconv converts it; 0 where GBK has no character.\n"
      "#include <cstdint>\n\nnamespace queltah {\n\n"
      "extern const uint16_t kGbkToUnicode[126 * 191];\n"
      "const uint16_t kGbkToUnicode[126 * 191] = {");
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t out = 0;
      char* inPtr = in;
      size_t inLeft = 2;
      char* outPtr = reinterpret_cast<char*>(&out);
      size_t outLeft = 4;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      const unsigned v = (r != static_cast<size_t>(-1) && inLeft == 0 && outLeft == 0 && out <= 0xFFFF) ? out : 0;
      std::printf("%s0x%04X,", (trail - 0x40) % 12 == 0 ? "\n    " : " ", v);
    }
  }
  std::printf("\n};\n\n}  // namespace queltah\n");
  iconv_close(cd);
  return 0;
}
