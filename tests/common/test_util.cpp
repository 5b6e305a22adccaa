/*
 * Converts text between UTF-8 and GBK, builds paths for test data and scratch files, and reads
 * files back whole or as lines. Both conversions share one iconv wrapper that throws on failure.
 * Scratch names carry the process ID, so tests running in parallel processes do not overwrite each
 * other's files.
 */
#include "test_util.h"

#include <iconv.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

static std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in = text;
  // iconv does not grow its output, so the buffer is sized generously up front and trimmed
  // afterwards.
  std::string out(in.size() * 4 + 8, '\0');
  char* inp = in.data();
  size_t inLeft = in.size();
  char* outp = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  // Closed before the result is checked, so the throw below does not leak the descriptor.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
  out.resize(out.size() - outLeft);
  return out;
}

std::string gbk(const std::string& utf8Text) { return convert(utf8Text, "GBK", "UTF-8"); }
std::string utf8(const std::string& gbkText) { return convert(gbkText, "UTF-8", "GBK"); }

std::string dataPath(const std::string& name) { return std::string(QUELTAH_TEST_DATA) + "/" + name; }

std::string tempPath(const std::string& name) {
  return std::string(QUELTAH_TEST_TMP) + "/" + std::to_string(getpid()) + "_" + name;
}

std::string writeTemp(const std::string& name, const std::string& content) {
  std::string path = tempPath(name);
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> readLines(const std::string& path) {
  std::string text = readFile(path);
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Keeps a last line without a newline; "a\n" gives one line, not an extra blank one.
  if (!cur.empty()) lines.push_back(cur);
  for (auto& l : lines)
    if (l.rfind("  ", 0) == 0) l = l.substr(2);
  return lines;
}

}  // namespace testutil
