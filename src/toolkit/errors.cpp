// errors.cpp - result-code texts, the error-message hook, progress texts
// for the host and scratch file names.
//
// Every text is GBK-coded (this file is compiled with a GBK execution
// charset). errorText composes into the project's messageBuffer, so a text
// stays valid only until the next message is composed.

#include <cstdio>
#include <cstring>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "network/encoding.h"
#include "network/texts.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Texts of the error codes that calls return. The formats with two %s are
// those of the argument checks; errorText fills them with "function call"
// and "", which leaves two blanks after "function call".
const CodeText kErrorTexts[] = {
    {101, "系统错误 101: 可用内存不充分。"},
    {102, "系统错误 102: 没有可用的管网数据。"},
    {103, "系统错误 103: 水力特性没有被初始化。"},
    {104, "系统错误 104: 没有为水质分析的水力特性。"},
    {105, "系统错误 105: 水质没有被初始化。"},
    {106, "系统错误 106: 没有保存到报告的结果。"},
    {107, "系统错误 107: 从外部文件提供水力特性。"},
    {108, "系统错误 108: 当水力特性激活时，不能利用外部文件。"},
    {109, "系统错误 109: 当求解器被激活时，不能改变时间参数。"},
    {110, "系统错误 110: 不能求解管网水力方程组。"},
    {120, "系统错误 120: 不能求解水质迁移方程组。"},
    {200, "输入错误 200: 输入文件中有一个或者多个错误。"},
    {202, "输入错误 202: %s %s 包含了非法数值。"},
    {203, "输入错误 203: %s %s 指向未定义节点。"},
    {204, "输入错误 204: %s %s 指向未定义管段。"},
    {205, "输入错误 205: %s %s 指向未定义时间模式。"},
    {207, "输入错误 207: %s %s 试图控制止回阀。"},
    {223, "输入错误 223: 管网中没有充分的节点。"},
    {224, "输入错误 224: 管网中没有水池或者水库。"},
    {240, "输入错误 240: %s %s 参考了未定义的水源。"},
    {241, "输入错误 241: %s %s 参考了未定义的控制。"},
    {250, "输入错误 250: 函数调用包含了非法格式。"},
    {251, "输入错误 251: 函数调用包含了非法参数代码。"},
    {301, "文件错误 301: 相同的文件名。"},
    {302, "文件错误 302: 不能打开输入文件。"},
    {303, "文件错误 303: 不能打开报告文件。"},
    {304, "文件错误 304: 不能打开二进制输出文件。"},
    {305, "文件错误 305: 不能够打开水力文件。"},
    {306, "文件错误 306: 水力文件与管网数据不匹配。"},
    {307, "文件错误 307: 不能够读取水力文件。"},
    {308, "文件错误 308: 不能够将结果保存到文件。"},
    {309, "文件错误 309: 不能够将结果保存到报告文件。"},
};

// Warnings of the hydraulic solution, codes 1..6.
const char* const kWarningTexts[] = {
    "",
    "警告: 系统水力上不平衡。",
    "警告: 系统可能在水力上不稳定。",
    "警告: 系统断开。",
    "警告: 水泵不能够输送充分的流量或者扬程。",
    "警告: 阀门不能够输送充分的流量。",
    "警告: 系统具有负压。",
};


}  // namespace

const char* errorText(Project& pr, int code) {
  char* buffer = pr.messageBuffer;
  buffer[0] = '\0';
  for (const CodeText& entry : kErrorTexts) {
    if (entry.code != code) continue;
    if (std::strstr(entry.text, "%s") != nullptr)
      std::snprintf(buffer, sizeof pr.messageBuffer, entry.text, "function call", "");
    else
      copyCut(buffer, sizeof pr.messageBuffer, entry.text);
    break;
  }
  return buffer;
}

const char* warningText(int code) {
  if (code < 1 || code > 6) return "";
  return kWarningTexts[code];
}

void writeErrorMessage(Project& pr, int code) {
  // A failed report write is not itself written to the report.
  if (code == TK_ERR_WRITE_REPORT) return;
  if (pr.reportFile == nullptr || !pr.messagesToReport) return;
  // Warnings have no text here: the engine has already written its own line.
  writeLine(pr, errorText(pr, code));
}

void reportProgress(Project& pr, const char* text) {
  if (pr.progressCallback == nullptr) return;
  char line[80];
  copyCut(line, sizeof line, text != nullptr ? text : "");
  pr.progressCallback(line);
}


}  // namespace queltah

extern "C" int TKgeterror(int code, char* buffer, int maxlen) {
  return queltah::guarded([&] {
    queltah::Project& pr = queltah::theProject();
    const char* text = (code >= 1 && code <= 6) ? queltah::warningText(code)
                                                : queltah::errorText(pr, code);
    if (buffer == nullptr) return queltah::kNullArgument;
    if (maxlen > 0) queltah::copyCutGbk(buffer, static_cast<size_t>(maxlen), text);
    return text[0] == '\0' ? TK_ERR_PARAM_CODE : 0;
  });
}

extern "C" int QTgetinputerrorcount(int* count) {
  return queltah::guarded([&] {
    if (count == nullptr) return queltah::kNullArgument;
    *count = static_cast<int>(queltah::theProject().inputErrors.size());
    return 0;
  });
}

extern "C" int QTgetinputerror(int index, int* code, int* line, char* section, char* text, char* message) {
  return queltah::guarded([&] {
    const queltah::Project& pr = queltah::theProject();
    const auto& errors = pr.inputErrors;
    if (index < 1 || index > static_cast<int>(errors.size())) return TK_ERR_PARAM_CODE;
    const queltah::InputErrorRecord& e = errors[static_cast<size_t>(index) - 1];
    if (code != nullptr) *code = e.code;
    if (line != nullptr) *line = e.line;
    if (section != nullptr) queltah::copyTextToHost(pr, e.section.c_str(), section, QT_INPUTERROR_SIZE);
    if (text != nullptr) queltah::copyTextToHost(pr, e.text.c_str(), text, QT_INPUTERROR_SIZE);
    if (message != nullptr) queltah::copyTextToHost(pr, e.message.c_str(), message, QT_INPUTERROR_SIZE);
    return 0;
  });
}
