// gbk_table.cpp - writes src/network/gbk_table.cpp: the Unicode code point of
// every GBK double-byte character as the C library's iconv converts it (the
// converter behind GCC's -fexec-charset=GBK, so the table agrees with the
// library's own texts), and the same pairs sorted by code point. The library
// converts with the tables alone.
//
//   gbk_table > src/network/gbk_table.cpp
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

int main() {
  iconv_t cd = iconv_open("UTF-32LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("gbk_table: iconv_open");
    return 1;
  }
  std::vector<std::pair<unsigned, unsigned>> pairs;  // code point, GBK code
  std::printf(
      "// gbk_table.cpp - written by tools/gbk_table: the Unicode code point of\n"
      "// every GBK double-byte character, at (lead - 0x81) * 191 + (trail - 0x40),\n"
      "// as the C library's iconv converts it; 0 where GBK has no character. Then\n"
      "// each code point with its GBK code (lead << 8 | trail), by code point; a\n"
      "// code point of two GBK codes has the first.\n"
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
      if (v != 0) pairs.emplace_back(v, lead << 8 | trail);
    }
  }
  std::printf("\n};\n\n");
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  std::printf("extern const int kUnicodeToGbkCount;\nconst int kUnicodeToGbkCount = %zu;\n",
              pairs.size());
  std::printf("extern const uint16_t kUnicodeToGbk[][2];\nconst uint16_t kUnicodeToGbk[][2] = {");
  for (size_t k = 0; k < pairs.size(); ++k)
    std::printf("%s{0x%04X, 0x%04X},", k % 6 == 0 ? "\n    " : " ", pairs[k].first, pairs[k].second);
  std::printf("\n};\n\n}  // namespace queltah\n");
  iconv_close(cd);
  return 0;
}
