// tokens.cpp - the lexical conventions shared by every section parser, the
// rule parser and the report-option call: splitting a line into tokens,
// keyword abbreviations, decimal numbers, times and leading integers.
#include "input/input.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace queltah {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII-only upper-casing: GBK bytes and every other byte compare as they are.
unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

// Splits `text` in place into pr.reader.tokens; returns the number stored.
// The first ";" ends the line, even between quotes. A quoted token runs to
// the next quote, newline or carriage return and may hold blanks.
int tokenize(Project& pr, char* text) {
  ReaderState& rd = pr.reader;
  rd.tokens.fill(nullptr);
  rd.tokenCount = 0;
  if (text == nullptr) return 0;
  if (char* comment = std::strchr(text, ';')) *comment = '\0';

  char* p = text;
  while (*p != '\0' && rd.tokenCount < kMaxTokens) {
    while (isSeparator(*p)) ++p;
    if (*p == '\0') break;
    if (*p == '"') {
      char* start = ++p;
      while (*p != '\0' && *p != '"' && *p != '\n' && *p != '\r') ++p;
      rd.tokens[rd.tokenCount++] = start;
      if (*p != '\0') *p++ = '\0';  // resume after the closing quote
    } else {
      char* start = p;
      while (*p != '\0' && !isSeparator(*p)) ++p;
      rd.tokens[rd.tokenCount++] = start;
      if (*p != '\0') *p++ = '\0';
    }
  }
  return rd.tokenCount;
}

// 1 when `text` (after leading blanks) begins with `keyword`, letters
// compared without regard to case; an empty keyword never matches.
int matchKeyword(const char* text, const char* keyword) {
  if (text == nullptr || keyword == nullptr || keyword[0] == '\0') return 0;
  while (*text == ' ') ++text;
  for (; *keyword != '\0'; ++keyword, ++text) {
    if (*text == '\0') return 0;
    if (upperAscii(static_cast<unsigned char>(*text)) != upperAscii(static_cast<unsigned char>(*keyword)))
      return 0;
  }
  return 1;
}

// Index of the first entry of a null-terminated table that `text` matches.
int findKeyword(const char* text, const char* const* table) {
  for (int i = 0; table[i] != nullptr; ++i)
    if (matchKeyword(text, table[i])) return i;
  return -1;
}

// Decimal number: valid when the conversion stops at the end of the token or
// at a byte of 128 or above (the rest is then ignored). An empty token is 0.
// Hexadecimal, infinity and NaN spellings are refused: they are not decimal
// numbers and would poison the network data.
int parseNumber(const char* token, double* value) {
  if (token == nullptr) return 0;
  char* end = nullptr;
  double v = std::strtod(token, &end);
  if (*end != '\0' && static_cast<unsigned char>(*end) < 128) return 0;
  for (const char* p = token; p < end; ++p) {
    char c = *p;
    if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return 0;
  }
  // Digits beyond the range of a double (1e380) give an infinity.
  if (!std::isfinite(v)) return 0;
  *value = v;
  return 1;
}

// A time in hours from "h", "h:m" or "h:m:s" and an optional unit word (SEC,
// MIN, HOU, DAY for a single number; AM or PM for a clock time); -1.0 when
// invalid. A text with more than three fields is invalid.
double parseHours(const char* text, const char* units) {
  if (text == nullptr) return -1.0;
  if (units == nullptr) units = "";
  std::string copy(text);
  double field[3] = {0.0, 0.0, 0.0};
  int fieldCount = 0;
  size_t start = 0;
  while (true) {
    size_t colon = copy.find(':', start);
    std::string part = copy.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (fieldCount == 3) return -1.0;
    if (!parseNumber(part.c_str(), &field[fieldCount])) return -1.0;
    ++fieldCount;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }

  double hours;
  if (fieldCount == 1) {
    double x = field[0];
    if (units[0] == '\0') return x;
    if (matchKeyword(units, "SEC")) return x / 3600.0;
    if (matchKeyword(units, "MIN")) return x / 60.0;
    if (matchKeyword(units, "HOU")) return x;
    if (matchKeyword(units, "DAY")) return x * 24.0;
    hours = x;  // a clock time such as "6 PM"
  } else {
    hours = field[0] + field[1] / 60.0 + field[2] / 3600.0;
  }

  if (units[0] == '\0') return hours;
  if (matchKeyword(units, "AM")) {
    if (hours >= 13.0) return -1.0;
    if (hours >= 12.0) return hours - 12.0;
    return hours;
  }
  if (matchKeyword(units, "PM")) {
    if (hours >= 13.0) return -1.0;
    if (hours >= 12.0) return hours;
    return hours + 12.0;
  }
  return -1.0;
}

int secondsOfHours(double hours) {
  const double seconds = std::round(hours * 3600.0);
  if (std::isnan(seconds)) return 0;
  if (seconds >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (seconds <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(seconds);
}

// Integer at the start of `text`: optional blanks and sign, then digits;
// stops at the first other character ("12abc" is 12, "J12" is 0). Values
// beyond the int range are held at its limits.
int leadingInteger(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace queltah
