// TextTableGen: the build-time tool that compiles the interface-text data
// files (texts/data/library/<code>.txt, texts/data/program/<code>.txt) into
// one C++ source of constexpr tables, so the program needs no text files at
// run time.
//
// File format: UTF-8 without byte order mark, LF line ends. Blank lines and
// lines starting with '#' are skipped; an entry is "N = text", the text
// running verbatim to the end of the line. The only escapes are \\, \r, \n,
// \t, \s (a blank, needed at either end of a text where editors strip it) and
// \u{H…} (any code point by its hexadecimal number). Everything else, the
// placeholders and mark-up included, is kept byte for byte.
//
// Any fault fails the whole run with "file:line: message" on the error
// stream and writes nothing, so a bad data file breaks the build instead of
// shipping a wrong text. Not part of the texts library: it runs before the
// library can be built.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "texts/SprConsts.h"

namespace texttablegen {

// Data files larger than this are refused rather than read.
inline constexpr size_t kMaxTableFileSize = 16u << 20;

enum class TTableKind { Library, Program };

struct TTextEntry {
  int32_t N = 0;
  std::string Text;  // decoded UTF-8
  int Line = 0;      // line in its file, for messages
};

struct TTextTable {
  TTableKind Kind = TTableKind::Library;
  TLanguageID Language = 0;
  std::string File;
  std::vector<TTextEntry> Entries;  // strictly ascending by N
};

struct TGenError {
  std::string File;
  int Line = 0;  // 0: the file as a whole
  std::string Message;
};

// "file:line: message" (or "file: message" for Line 0).
std::string FormatError(const TGenError& AError);

// Tells kind and language from a path ending in "library/<code>.txt" or
// "program/<code>.txt", <code> the lower-case program code of a language that
// can have such a table.
bool ClassifyTableFile(const std::string& APath, TTextTable& ATable, TGenError& AError);

// Decodes the text part of an entry (escapes resolved). False with a message
// for an unknown or malformed escape.
bool DecodeEntryText(std::string_view ARaw, std::string& AText, std::string& AMessage);

// Parses a file's content into ATable.Entries, checking encoding, control
// bytes, line syntax, escapes, raw blanks at the ends, empty texts and the
// ascending order of the numbers.
bool ParseTextTable(std::string_view AContent, TTextTable& ATable, TGenError& AError);

// Whether every number of ATable may stand in it: the library's own numbers
// (1 to 834 without the neutral and composed entries), the program's 839 to
// 857, and for a translation only numbers that AEnglish holds.
bool CheckTablePlaces(const TTextTable& ATable, const TTextTable* AEnglish, TGenError& AError);

// The C++ source holding every table and the two table accessors.
std::string EmitTablesSource(const std::vector<TTextTable>& ATables);

// The whole run: TextTableGen <output.cpp> <data file>…; returns the exit code.
int RunTextTableGen(const std::vector<std::string>& AArgs, std::ostream& AErr);

}  // namespace texttablegen
