/*
 * Turns text data files into one C++ source with a constant array for each non-empty table and a
 * lookup function for each kind. RunTextTableGen takes each file through ClassifyTableFile,
 * ReadFile and ParseTextTable, which together fill one TTextTable. CheckTablePlaces has to wait
 * until all files are parsed, because a translation is measured against the English table of its
 * kind. EmitTablesSource comes last and checks nothing itself, so it must only get tables that
 * passed the earlier steps. Faults travel back as a TGenError, and the output is opened only when
 * none was found.
 */
#include "texts/generator/TextTableGen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "texts/SprResData.h"

namespace texttablegen {

namespace {

std::string Hex4(char32_t cp) {
  // Pads to at least four digits, so a tab gives U+0009 while longer values such as U+1F600 keep
  // all five.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Tab and carriage return count as controls too, so a raw tab or a CRLF line end is refused.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Languages that may have a table of the kind: the library tables exist for
// every language but Serbian, the program's for English and the seven it
// translates.
bool MayHaveTable(TTableKind kind, TLanguageID id) {
  if (id == kLanguageSerbian) return false;
  if (kind == TTableKind::Library) return true;
  switch (id) {
    case kLanguageEnglish:
    case kLanguageGerman:
    case kLanguageSpanish:
    case kLanguageSimplifiedChinese:
    case kLanguageFrench:
    case kLanguageRussian:
    case kLanguagePolish:
    case kLanguageArabic:
      return true;
    default:
      return false;
  }
}

std::string LowerCode(TLanguageID id) {
  std::string code = LanguageIDToCode(id);
  // This shift is right only for the letters A to Z; a code holding any other character would be
  // garbled.
  for (char& c : code) c = static_cast<char>(c - 'A' + 'a');
  return code;
}

// Checks one line's bytes: valid UTF-8, no control character, no byte order mark.
bool CheckLineBytes(std::string_view line, std::string& message) {
  // Steps by whole code points, not bytes, since the bytes 0x80 to 0x9F also occur inside valid
  // multi-byte characters. Reported byte positions count from 1.
  for (size_t pos = 0; pos < line.size();) {
    size_t len = 0;
    const char32_t cp = UTF8DecodeAt(line, pos, len);
    if (cp == kInvalidCodePoint) {
      message = "invalid UTF-8 at byte " + std::to_string(pos + 1);
      return false;
    }
    if (cp == 0xFEFF) {
      message = "byte order mark inside the text (write \\u{FEFF} if it is meant)";
      return false;
    }
    if (IsControl(cp)) {
      message = "control character " + Hex4(cp) + " (write it as an escape)";
      return false;
    }
    pos += len;
  }
  return true;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Writes the bytes as a pure ASCII literal, so the result does not depend on the compiler's source
// encoding: U+00E9, stored as C3 A9, becomes \303\251. Escaping the question mark keeps trigraphs
// from forming.
void AppendLiteral(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      out += ch;
    } else {
      // Three octal digits always, so a following digit cannot join the escape.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    }
  }
  out += '"';
}

// Both the array definition and the case that returns it take the name from here, so the two
// always match. Kind and language must be unique among the tables, or the generated source defines
// a name twice.
std::string TableName(const TTextTable& t) {
  return std::string(t.Kind == TTableKind::Library ? "kLibrary_" : "kProgram_") + LowerCode(t.Language);
}

bool ReadFile(const std::string& path, std::string& content, std::string& message) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    message = "not a readable file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  // The error code is tested first because the size means nothing after a failure. A file of
  // exactly the maximum size still passes.
  if (ec || size > kMaxTableFileSize) {
    message = ec ? "cannot read the file size" : "file too large";
    return false;
  }
  // Binary mode keeps carriage returns in the content, so the line check sees them on every
  // platform.
  std::ifstream in(path, std::ios::binary);
  content.assign(static_cast<size_t>(size), '\0');
  // A failed open and a file that has become shorter since its size was taken both end here, as
  // read then sets the fail state. An empty file reads successfully.
  if (!in.read(content.data(), static_cast<std::streamsize>(size))) {
    message = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace

std::string FormatError(const TGenError& AError) {
  std::string s = AError.File;
  if (AError.Line > 0) s += ":" + std::to_string(AError.Line);
  return s + ": " + AError.Message;
}

bool ClassifyTableFile(const std::string& APath, TTextTable& ATable, TGenError& AError) {
  const std::filesystem::path p(APath);
  // The path is filled in even on success; RunTextTableGen relies on it when ReadFile later
  // supplies only a message.
  AError = {APath, 0, {}};
  // Only the last folder counts: for a/b/library/en.txt it is "library", whatever stands before
  // it.
  const std::string folder = p.parent_path().filename().string();
  TTableKind kind;
  if (folder == "library") {
    kind = TTableKind::Library;
  } else if (folder == "program") {
    kind = TTableKind::Program;
  } else {
    AError.Message = "unknown file name: tables lie in a folder 'library' or 'program'";
    return false;
  }
  const std::string name = p.filename().string();
  for (TLanguageID id = 0; id < kLanguageIDCount; ++id) {
    if (name == LowerCode(id) + ".txt" && MayHaveTable(kind, id)) {
      ATable.Kind = kind;
      ATable.Language = id;
      ATable.File = APath;
      return true;
    }
  }
  AError.Message = "unknown file name: expected <code>.txt with the lower-case code of a language that has a " +
                   std::string(kind == TTableKind::Library ? "library" : "program") + " table";
  return false;
}

// On failure AText keeps what was decoded up to the bad escape, so callers must drop it. Escapes
// may yield control characters that ParseTextTable refuses as raw bytes.
bool DecodeEntryText(std::string_view ARaw, std::string& AText, std::string& AMessage) {
  AText.clear();
  for (size_t i = 0; i < ARaw.size(); ++i) {
    if (ARaw[i] != '\\') {
      AText += ARaw[i];
      continue;
    }
    if (i + 1 >= ARaw.size()) {
      AMessage = "unknown escape: '\\' at the end of the text (write \\\\)";
      return false;
    }
    const char e = ARaw[++i];
    switch (e) {
      case '\\': AText += '\\'; break;
      case 'r': AText += '\r'; break;
      case 'n': AText += '\n'; break;
      case 't': AText += '\t'; break;
      case 's': AText += ' '; break;
      case 'u': {
        const size_t close = ARaw.find('}', i);
        const size_t digits = close == std::string_view::npos ? 0 : close - i - 2;
        if (i + 1 >= ARaw.size() || ARaw[i + 1] != '{' || close == std::string_view::npos || digits < 1 ||
            digits > 6) {
          AMessage = "unknown escape: \\u must be followed by {1 to 6 hexadecimal digits}";
          return false;
        }
        // Six digits reach at most 0xFFFFFF, so the value cannot overflow before the range check.
        // For 41 it runs 4, then 4 * 16 + 1 = 65.
        char32_t cp = 0;
        for (size_t k = i + 2; k < close; ++k) {
          const char h = ARaw[k];
          int v;
          if (h >= '0' && h <= '9') v = h - '0';
          else if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
          else if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
          else {
            AMessage = "unknown escape: \\u{…} holds a character that is not a hexadecimal digit";
            return false;
          }
          cp = cp * 16 + static_cast<char32_t>(v);
        }
        // Surrogates are refused because they have no valid UTF-8 form.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          AMessage = "unknown escape: \\u{…} names no character (" + Hex4(cp) + ")";
          return false;
        }
        UTF8Append(AText, cp);
        // Leaves i on the closing brace; the loop's own increment then moves past it.
        i = close;
        break;
      }
      default:
        AMessage = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

bool ParseTextTable(std::string_view AContent, TTextTable& ATable, TGenError& AError) {
  ATable.Entries.clear();
  AError = {ATable.File, 1, {}};
  if (AContent.starts_with("\xEF\xBB\xBF")) {
    AError.Message = "byte order mark at the start of the file";
    return false;
  }
  int lineNo = 0;
  size_t start = 0;
  while (start < AContent.size()) {
    size_t end = AContent.find('\n', start);
    if (end == std::string_view::npos) end = AContent.size();
    const std::string_view line = AContent.substr(start, end - start);
    // After a last line without a line feed this lies beyond the size and ends the loop. A final
    // line feed does not produce an extra empty line.
    start = end + 1;
    AError.Line = ++lineNo;
    // Runs before the skipping below, so comment lines must be valid too.
    if (!CheckLineBytes(line, AError.Message)) return false;
    // The blank test must come first, since front() on an empty line is undefined.
    if (IsBlankLine(line) || line.front() == '#') continue;

    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    const std::string_view rest = line.substr(digits);
    // The limit of four digits keeps stoi in range, and refusing a leading zero also rules out
    // entry 0. A bare "12 =" is let through here so that it gets the clearer message about an
    // empty text. "12 = Open" splits into 12 and " = Open", which leaves "Open" as the text.
    if (digits == 0 || digits > 4 || line[0] == '0' || !(rest == " =" || rest.starts_with(" = "))) {
      AError.Message = "malformed line: an entry reads 'N = text'";
      return false;
    }
    const auto n = static_cast<int32_t>(std::stoi(std::string(line.substr(0, digits))));
    const std::string_view raw = rest.size() > 3 ? rest.substr(3) : std::string_view();
    if (raw.empty()) {
      AError.Message = "empty text for entry " + std::to_string(n);
      return false;
    }
    if (raw.front() == ' ' || raw.back() == ' ') {
      AError.Message = "raw blank at " + std::string(raw.front() == ' ' ? "the start" : "the end") +
                       " of the text of entry " + std::to_string(n) + " (write \\s)";
      return false;
    }
    // Also catches duplicates. The binary search in CheckTablePlaces depends on this order.
    if (!ATable.Entries.empty() && n <= ATable.Entries.back().N) {
      AError.Message = "number " + std::to_string(n) + " does not follow " +
                       std::to_string(ATable.Entries.back().N) + ": numbers must rise strictly";
      return false;
    }
    TTextEntry entry{n, {}, lineNo};
    if (!DecodeEntryText(raw, entry.Text, AError.Message)) return false;
    ATable.Entries.push_back(std::move(entry));
  }
  return true;
}

bool CheckTablePlaces(const TTextTable& ATable, const TTextTable* AEnglish, TGenError& AError) {
  AError = {ATable.File, 0, {}};
  // English has nothing to be measured against. For a translation a null AEnglish makes the first
  // well-placed entry fail.
  const bool translation = ATable.Language != kLanguageEnglish;
  for (const TTextEntry& e : ATable.Entries) {
    AError.Line = e.Line;
    const bool placed = ATable.Kind == TTableKind::Library ? SprResIsLibraryTableEntry(e.N)
                                                           : SprResIsProgramTableEntry(e.N);
    if (!placed) {
      AError.Message = "number " + std::to_string(e.N) + " has no place in a " +
                       (ATable.Kind == TTableKind::Library
                            ? "library table (1 to 834 without the neutral and composed entries)"
                            : "program table (839 to 857)");
      return false;
    }
    if (translation) {
      // The search compares numbers only; text and line of the two entries may differ.
      const bool inEnglish =
          AEnglish && std::binary_search(AEnglish->Entries.begin(), AEnglish->Entries.end(), e,
                                         [](const TTextEntry& a, const TTextEntry& b) { return a.N < b.N; });
      if (!inEnglish) {
        AError.Message = "number " + std::to_string(e.N) + " is not in the English table";
        return false;
      }
    }
  }
  return true;
}

std::string EmitTablesSource(const std::vector<TTextTable>& ATables) {
  std::string out =
      "// Generated by TextTableGen from texts/data at build time; edit the data files instead.\n"
      "#include \"texts/SprResData.h\"\n\n"
      "namespace {\n";
  for (const TTextTable& t : ATables) {
    // C++ allows no array of length zero. The case list below skips the same tables, so such a
    // language gets the empty span of the default branch.
    if (t.Entries.empty()) continue;
    out += "\nconstexpr TSprResEntry " + TableName(t) + "[] = {\n";
    for (const TTextEntry& e : t.Entries) {
      out += "    {" + std::to_string(e.N) + ", std::string_view(";
      AppendLiteral(out, e.Text);
      out += ", " + std::to_string(e.Text.size()) + ")},\n";
    }
    out += "};\n";
  }
  out += "\n}  // namespace\n";
  for (const TTableKind kind : {TTableKind::Library, TTableKind::Program}) {
    out += std::string("\nstd::span<const TSprResEntry> ") +
           (kind == TTableKind::Library ? "SprResLibraryTable" : "SprResProgramTable") +
           "(TLanguageID ALanguageID) {\n  switch (ALanguageID) {\n";
    for (const TTextTable& t : ATables)
      if (t.Kind == kind && !t.Entries.empty())
        out += "    case " + std::to_string(t.Language) + ": return " + TableName(t) + ";\n";
    out += "    default: return {};\n  }\n}\n";
  }
  return out;
}

int RunTextTableGen(const std::vector<std::string>& AArgs, std::ostream& AErr) {
  if (AArgs.empty()) {
    AErr << "usage: TextTableGen <output.cpp> <data file>...\n";
    return 2;
  }
  // Faults are collected, not returned at once, so one run reports the first fault of each bad
  // file.
  bool failed = false;
  auto fail = [&](const TGenError& e) {
    AErr << FormatError(e) << "\n";
    failed = true;
  };
  std::vector<TTextTable> tables;
  std::map<std::pair<int, TLanguageID>, std::string> seen;
  for (size_t i = 1; i < AArgs.size(); ++i) {
    TTextTable table;
    TGenError error;
    if (!ClassifyTableFile(AArgs[i], table, error)) {
      fail(error);
      continue;
    }
    const auto key = std::make_pair(static_cast<int>(table.Kind), table.Language);
    // The key is taken before the file is read, so a duplicate is reported even if the first file
    // turns out faulty. A failed emplace leaves the old value, which is why seen[key] still names
    // the first path.
    if (!seen.emplace(key, AArgs[i]).second) {
      fail({AArgs[i], 0, "a second table for the language (first: " + seen[key] + ")"});
      continue;
    }
    std::string content;
    if (!ReadFile(AArgs[i], content, error.Message)) {
      fail(error);
      continue;
    }
    if (!ParseTextTable(content, table, error)) {
      fail(error);
      continue;
    }
    tables.push_back(std::move(table));
  }
  if (failed) return 1;

  // Sorting makes the generated source independent of the order of the arguments.
  std::sort(tables.begin(), tables.end(), [](const TTextTable& a, const TTextTable& b) {
    return std::make_pair(a.Kind, a.Language) < std::make_pair(b.Kind, b.Language);
  });
  for (const TTableKind kind : {TTableKind::Library, TTableKind::Program}) {
    const auto english = std::find_if(tables.begin(), tables.end(), [&](const TTextTable& t) {
      return t.Kind == kind && t.Language == kLanguageEnglish;
    });
    // Without English the place check is skipped for this kind, which avoids a fault for every
    // translation on top of this one.
    if (english == tables.end()) {
      fail({std::string(kind == TTableKind::Library ? "library" : "program") + "/en.txt", 0,
            "missing: every load starts with the English table"});
      continue;
    }
    for (const TTextTable& t : tables) {
      TGenError error;
      if (t.Kind == kind && !CheckTablePlaces(t, &*english, error)) fail(error);
    }
  }
  // The second gate is needed because the place checks above can also fail.
  if (failed) return 1;

  TSafeFileWriter writer;
  // Evaluation stops at the first failure, so Commit is reached only after Open and Write have
  // succeeded.
  if (!writer.Open(AArgs[0]) || !writer.Write(EmitTablesSource(tables)) || !writer.Commit()) {
    AErr << AArgs[0] << ": cannot write the output\n";
    return 1;
  }
  return 0;
}

}  // namespace texttablegen
