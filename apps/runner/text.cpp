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

namespace {

// Copies the whole of `in`, from its start, into `out`. False when a read or
// write failed.
bool copyWhole(std::FILE* in, std::FILE* out) {
  std::rewind(in);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    if (std::fwrite(buffer, 1, n, out) != n) return false;
  return std::ferror(in) == 0;
}

}  // namespace

// The UTF-8 text goes first to a scratch file in TMPDIR, named as the other
// scratch files so that a later run removes it if this one is killed. It is
// then renamed over the report when that is a file of one name on the same
// file system, else copied into it, so that the report's links, owner and
// permissions stay.
std::string rewriteAsUtf8(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  // A device would give zeros for ever, a FIFO would wait for a writer.
  if (!S_ISREG(st.st_mode)) return "it is not a regular file, and stays in GBK";
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return std::strerror(errno);
  std::string tmp;
  const int fd = makeScratchFile(&tmp);
  if (fd < 0) {
    const std::string why = std::strerror(errno);
    std::fclose(in);
    return "cannot create a scratch file in '" + tmp.substr(0, tmp.rfind('/')) + "': " + why;
  }
  noteScratchFiles({tmp});
  fchmod(fd, st.st_mode & 07777);
  std::FILE* out = fdopen(fd, "w+b");
  bool ok = out != nullptr && convertToUtf8(in, out) && std::fflush(out) == 0;
  std::fclose(in);
  std::string why;
  bool keepTmp = false;
  if (!ok) {
    why = "cannot write the scratch file '" + tmp + "'";
  } else {
    struct stat link;
    const bool oneName = lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode) && link.st_nlink == 1;
    if (oneName && std::rename(tmp.c_str(), path.c_str()) == 0) {
      noteScratchFiles({});
      std::fclose(out);
      return "";
    }
    std::FILE* report = std::fopen(path.c_str(), "wb");
    if (report == nullptr) {
      why = std::strerror(errno);
    } else {
      ok = copyWhole(out, report);
      if (std::fclose(report) != 0) ok = false;
      // The report is cut: its UTF-8 text is kept in the scratch file.
      if (!ok) why = "cannot be written; its UTF-8 text is in '" + tmp + "'";
      keepTmp = !ok;
    }
  }
  if (out != nullptr)
    std::fclose(out);
  else
    close(fd);
  if (!keepTmp) std::remove(tmp.c_str());
  noteScratchFiles({});
  return why;
}

}  // namespace runner
