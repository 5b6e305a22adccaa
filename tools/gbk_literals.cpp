// gbk_literals.cpp - rewrites a UTF-8 C++ source so that every narrow string
// or character literal holding non-ASCII text spells its GBK bytes as \x
// escapes. A compiler without -fexec-charset=GBK (clang) then builds the same
// bytes into the library as the release build does; the conversion uses the
// C library's iconv, the converter behind GCC's -fexec-charset.
//
//   gbk_literals INPUT OUTPUT
//
// Comments, wide and UTF literals and ASCII text are copied unchanged.
// Exit status 1 on a read or write failure, 2 on text iconv cannot convert.
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool convertToGbk(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  std::string buffer(in.size() * 2 + 8, '\0');
  char* inp = in.data();
  size_t inLeft = in.size();
  char* outp = buffer.data();
  size_t outLeft = buffer.size();
  size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  buffer.resize(buffer.size() - outLeft);
  out = buffer;
  return true;
}

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Rewrites the body of one literal (between its quotes). After a \x escape a
// following hex digit would extend the escape, so the literal is split there
// ("\xB7" "A"); in a character literal that cannot happen (one character).
bool rewriteBody(const std::string& body, char quote, std::string& out) {
  size_t i = 0;
  bool afterHex = false;
  while (i < body.size()) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c >= 0x80) {
      size_t j = i;
      while (j < body.size() && static_cast<unsigned char>(body[j]) >= 0x80) ++j;
      std::string gbk;
      if (!convertToGbk(body.substr(i, j - i), gbk)) return false;
      for (unsigned char b : gbk) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      }
      afterHex = true;
      i = j;
      continue;
    }
    if (afterHex && std::isxdigit(c) && quote == '"') out += "\" \"";
    afterHex = false;
    if (c == '\\' && i + 1 < body.size()) {
      out += body[i];
      out += body[i + 1];
      i += 2;
      continue;
    }
    out += body[i];
    ++i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gbk_literals INPUT OUTPUT\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  out.reserve(src.size() + src.size() / 4);

  size_t i = 0;
  const size_t n = src.size();
  while (i < n) {
    char c = src[i];
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {  // line comment
      size_t e = src.find('\n', i);
      if (e == std::string::npos) e = n;
      out.append(src, i, e - i);
      i = e;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {  // block comment
      size_t e = src.find("*/", i + 2);
      e = e == std::string::npos ? n : e + 2;
      out.append(src, i, e - i);
      i = e;
    } else if (c == '"' || c == '\'') {
      // A prefix (L, u, U, u8) makes it a wide or UTF literal: not ours.
      size_t p = i;
      while (p > 0 && identifierChar(src[p - 1])) --p;
      const std::string prefix = src.substr(p, i - p);
      const bool narrow = prefix.empty() || (prefix != "L" && prefix != "u" && prefix != "U" &&
                                             prefix != "u8" && prefix != "R" && prefix != "LR" &&
                                             prefix != "uR" && prefix != "UR" && prefix != "u8R");
      if (prefix.size() && prefix.back() == 'R' && c == '"') {  // raw string: copy to its end
        size_t open = src.find('(', i);
        std::string delim = ")" + src.substr(i + 1, open - i - 1) + "\"";
        size_t e = src.find(delim, open);
        e = e == std::string::npos ? n : e + delim.size();
        out.append(src, i, e - i);
        i = e;
        continue;
      }
      size_t j = i + 1;
      while (j < n && src[j] != c && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
      const std::string body = src.substr(i + 1, j - i - 1);
      out += c;
      if (narrow) {
        if (!rewriteBody(body, c, out)) {
          std::fprintf(stderr, "%s: text not representable in GBK near byte %zu\n", argv[1], i);
          return 2;
        }
      } else {
        out += body;
      }
      if (j < n) out += src[j];
      i = j + 1;
    } else {
      out += c;
      ++i;
    }
  }

  std::ofstream o(argv[2], std::ios::binary);
  o << out;
  o.close();
  return o ? 0 : 1;
}
