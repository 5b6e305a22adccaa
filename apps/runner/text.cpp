// text.cpp - the library's texts are GBK unless the project speaks UTF-8
// (--encoding utf-8); texts for the terminal, and a GBK report when asked
// (--utf8), are converted to UTF-8.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner.h"

namespace runner {

// Converts a whole text between code pages; bytes that do not convert become
// U+FFFD (to UTF-8) or '?'.
namespace {

std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  const bool toUtf8 = std::strcmp(to, "UTF-8") == 0;
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += toUtf8 ? "\xEF\xBF\xBD" : "?";
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string utf8(const std::string& gbk) { return convert(gbk, "UTF-8", "GBK"); }
std::string gbk(const std::string& utf8Text) { return convert(utf8Text, "GBK", "UTF-8"); }

std::string shown(const Files& files, const std::string& libraryText) {
  return files.utf8Library ? libraryText : utf8(libraryText);
}

std::string forLibrary(const Files& files, const std::string& utf8Text) {
  return files.utf8Library ? utf8Text : gbk(utf8Text);
}

// In blocks; a character cut by
// a block's end is carried into the next. False when a write failed.
bool convertToUtf8(std::FILE* in, std::FILE* out) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char inBuffer[65536];
  char outBuffer[4 * sizeof inBuffer];
  size_t held = 0;  // bytes of a cut character from the previous block
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(inBuffer + held, 1, sizeof inBuffer - held, in);
    const bool atEnd = n == 0;
    size_t inLeft = held + n;
    char* inPtr = inBuffer;
    char* outPtr = outBuffer;
    size_t outLeft = sizeof outBuffer;
    while (inLeft > 0) {
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
      if (errno == EINVAL && !atEnd) break;  // cut character: wait for the rest
      std::memcpy(outPtr, "\xEF\xBF\xBD", 3);  // an invalid byte
      outPtr += 3;
      outLeft -= 3;
      ++inPtr;
      --inLeft;
    }
    if (std::fwrite(outBuffer, 1, outPtr - outBuffer, out) != static_cast<size_t>(outPtr - outBuffer))
      ok = false;
    std::memmove(inBuffer, inPtr, inLeft);
    held = inLeft;
    if (atEnd) break;
  }
  iconv_close(cd);
  return ok;
}

// Rewrites the GBK file `path` in UTF-8 (through a sibling file renamed over
// it, keeping its permissions).
bool rewriteAsUtf8(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::string tmp = path + ".utf8-XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    std::fclose(in);
    return false;
  }
  struct stat st;
  if (fstat(fileno(in), &st) == 0) fchmod(fd, st.st_mode & 07777);
  std::FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr && convertToUtf8(in, out);
  std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace runner
