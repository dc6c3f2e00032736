/*
 * Exercises the generator that turns numbered text files into C++ source tables, both as a whole
 * run and through its decoding and emitting functions. The whole-run tests write their inputs into
 * a temporary folder, pass the output path followed by the input paths, and judge the exit code,
 * the messages or the written file. The round-trip test decodes an entry, emits it as source and
 * reads the literal back to compare the bytes.
 */
#include "texts/generator/TextTableGen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/common/TempDir.h"

using namespace texttablegen;

namespace {

struct RunResult {
  int code;
  std::string err;
};

// Runs the generator over the files of a fixture folder that always holds
// valid English tables, plus `extra` (name, content) files.
RunResult RunGenerator(TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  // Keyed by name, so a file passed in under a default's name replaces that default. This lets a
  // test supply a faulty library/en.txt while program/en.txt stays valid.
  std::map<std::string, std::string> all = {{"library/en.txt", "1 = a\n2 = b\n"}, {"program/en.txt", "839 = c\n"}};
  for (const auto& [name, content] : files) all[name] = content;
  // The output path goes first; the inputs follow in name order, whatever order the test listed
  // them in.
  std::vector<std::string> args = {dir / "out/tables.cpp"};
  for (const auto& [name, content] : all) args.push_back(dir.File(name, content));
  std::ostringstream err;
  const int code = RunTextTableGen(args, err);
  return {code, err.str()};
}

// The bytes of a C++ string literal as EmitTablesSource writes it.
std::string UnquoteLiteral(std::string_view lit) {
  std::string out;
  // The bounds skip the surrounding quotes. A backslash must be followed by three octal digits:
  // \303 gives 3*64 + 0*8 + 3 = 195, the byte 0xC3.
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    if (lit[i] == '\\') {
      out += static_cast<char>((lit[i + 1] - '0') * 64 + (lit[i + 2] - '0') * 8 + (lit[i + 3] - '0'));
      i += 3;
    } else {
      out += lit[i];
    }
  }
  return out;
}

}  // namespace

TEST(TextTableGen, BadFilesFailNamingFileAndLine) {
  // Each case replaces or adds one file. The default English tables hold 1 and 2 in the library
  // and 839 in the program, which is why 3 and 840 are refused in the German files.
  struct Case {
    const char* file;
    std::string content;
    int line;  // 0: the file as a whole
    const char* says;
  } cases[] = {
      {"library/en.txt", "1 = a\xFF\n", 1, "invalid UTF-8"},
      {"library/en.txt", "1 = a\xC3\n", 1, "invalid UTF-8"},
      {"library/en.txt", "\xEF\xBB\xBF" "1 = a\n", 1, "byte order mark"},
      {"library/en.txt", "1 = a\xEF\xBB\xBF" "b\n", 1, "byte order mark"},
      {"library/en.txt", "1 = a\tb\n", 1, "control character U+0009"},
      {"library/en.txt", "1 = a\r\n", 1, "control character U+000D"},
      {"library/en.txt", "1 = a\xC2\x85\n", 1, "control character U+0085"},
      {"library/en.txt", "1 = a\\q\n", 1, "unknown escape \\q"},
      {"library/en.txt", "1 = a\\\n", 1, "unknown escape"},
      {"library/en.txt", "1 = \\u{110000}\n", 1, "unknown escape"},
      {"library/en.txt", "1 = \\u{D800}\n", 1, "unknown escape"},
      {"library/en.txt", "1 = \\u{}\n", 1, "unknown escape"},
      {"library/en.txt", "1 = \\u{12g}\n", 1, "unknown escape"},
      {"library/en.txt", "1 = \\u41\n", 1, "unknown escape"},
      {"library/en.txt", "1 =  a\n", 1, "raw blank at the start"},
      {"library/en.txt", "1 = a \n", 1, "raw blank at the end"},
      {"library/en.txt", "1 = \n", 1, "empty text"},
      {"library/en.txt", "1 =\n", 1, "empty text"},
      {"library/en.txt", "1=a\n", 1, "malformed line"},
      {"library/en.txt", "x = a\n", 1, "malformed line"},
      {"library/en.txt", "01 = a\n", 1, "malformed line"},
      {"library/en.txt", "12345 = a\n", 1, "malformed line"},
      {"library/en.txt", " 1 = a\n", 1, "malformed line"},
      {"library/en.txt", "# note\n2 = a\n2 = b\n", 3, "numbers must rise strictly"},
      {"library/en.txt", "2 = a\n1 = b\n", 2, "numbers must rise strictly"},
      {"library/en.txt", "363 = a\n", 1, "no place in a library table"},
      {"library/en.txt", "811 = a\n", 1, "no place in a library table"},
      {"library/en.txt", "835 = a\n", 1, "no place in a library table"},
      {"program/en.txt", "838 = a\n", 1, "no place in a program table"},
      {"program/en.txt", "858 = a\n", 1, "no place in a program table"},
      {"library/de.txt", "3 = a\n", 1, "not in the English table"},
      {"program/de.txt", "840 = a\n", 1, "not in the English table"},
      {"library/sr.txt", "1 = a\n", 0, "unknown file name"},
      {"library/EN.txt", "1 = a\n", 0, "unknown file name"},
      {"library/en.text", "1 = a\n", 0, "unknown file name"},
      {"program/da.txt", "839 = a\n", 0, "unknown file name"},
      {"other/en.txt", "1 = a\n", 0, "unknown file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << ": " << testing::PrintToString(c.content));
    // A fresh folder for each case keeps the output check below independent of the cases before
    // it.
    TempDir dir;
    const RunResult r = RunGenerator(dir, {{c.file, c.content}});
    EXPECT_EQ(r.code, 1);
    const std::string where = (dir / c.file) + (c.line ? ":" + std::to_string(c.line) : std::string()) + ": ";
    EXPECT_TRUE(r.err.starts_with(where)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/tables.cpp"));
  }
}

TEST(TextTableGen, MissingEnglishTableFails) {
  TempDir dir;
  std::ostringstream err;
  // Only a program table is passed in, so the message must name the library one.
  EXPECT_EQ(RunTextTableGen({dir / "out.cpp", dir.File("program/en.txt", "839 = a\n")}, err), 1);
  EXPECT_NE(err.str().find("library/en.txt"), std::string::npos) << err.str();
}

TEST(TextTableGen, EveryEscapeRoundTrips) {
  struct Case { std::string raw, text; } cases[] = {
      {"a\\\\b", "a\\b"},
      {"\\r\\n", "\r\n"},
      {"a\\tb", "a\tb"},
      {"\\sa\\s", " a "},
      {"\\u{41}\\u{e9}", "A\xC3\xA9"},
      {"\\u{FEFF}x\\u{200B}", "\xEF\xBB\xBFx\xE2\x80\x8B"},
      {"\\u{1F600}", "\xF0\x9F\x98\x80"},
      {"\\u{0}", std::string(1, '\0')},
      {"<a=x>%name% & <EXT> \"q\"", "<a=x>%name% & <EXT> \"q\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string text, message;
    // A failed decode ends the test here, since emitting that text would prove nothing.
    ASSERT_TRUE(DecodeEntryText(c.raw, text, message)) << message;
    EXPECT_EQ(text, c.text);

    // Through the emitted source: the literal holds exactly those bytes.
    TTextTable table;
    // The five added bytes probe the escaping: a digit right after the text's last byte, which a
    // shorter octal escape would absorb, then later a quote and a backslash that cannot stand bare
    // in a literal.
    table.Entries.push_back({1, text + "1?\"\\7", 1});
    const std::string src = EmitTablesSource({table});
    // The searched string has 18 characters, so adding 17 lands on the opening quote, and close is
    // one past the closing quote. UnquoteLiteral expects both quotes.
    const size_t open = src.find("std::string_view(\"") + 17;
    const size_t close = src.find("\", ", open) + 1;
    EXPECT_EQ(UnquoteLiteral(std::string_view(src).substr(open, close - open)), text + "1?\"\\7");
    // The emitted length counts bytes, not characters: the single code point U+1F600 takes four,
    // giving 4 + 5 = 9.
    EXPECT_NE(src.find(", " + std::to_string(text.size() + 5) + ")}"), std::string::npos);
  }
}

TEST(TextTableGen, WritesTablesOfValidFiles) {
  TempDir dir;
  const RunResult r =
      RunGenerator(dir, {{"library/de.txt", "# comment\n\n2 = b\xC3\xA4\\s\n"}, {"program/ar.txt", "839 = x\n"}});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string src = ReadBytes(dir / "out/tables.cpp");
  // The comment and the blank line leave no entry. The text is b, two bytes for the umlaut and the
  // blank from \s, hence the length 4.
  EXPECT_NE(src.find("{2, std::string_view(\"b\\303\\244 \", 4)}"), std::string::npos) << src;
  EXPECT_NE(src.find("case 1: return kLibrary_de;"), std::string::npos);
  EXPECT_NE(src.find("case 13: return kProgram_ar;"), std::string::npos);
}
