#include "foundation/basic/OneLineText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Standard error's and the window's forms of one name, side by side: what
// could break or turn a line is escaped in both; they differ only in a
// line break (a sign in the window) and a backslash (doubled for scripts).
TEST(OneLineText, BothFormsKeepANameOnOneLineInItsOwnOrder) {
  const struct {
    std::string Text, Escaped, Shown;
  } cases[] = {
      {"plain/\xC3\xA4.txt", "plain/\xC3\xA4.txt", "plain/\xC3\xA4.txt"},
      {"a\nb\rc", "a\\nb\\rc", "a\xE2\x86\xB5" "b\xE2\x86\xB5" "c"},
      {"tab\there", "tab\\there", "tab\\there"},
      {"back\\slash", "back\\\\slash", "back\\slash"},
      {"esc\x1b[0m", "esc\\x1b[0m", "esc\\x1b[0m"},
      {"ls\xE2\x80\xA8" "FAKE", "ls\\u2028FAKE", "ls\\u2028FAKE"},
      {"ps\xE2\x80\xA9nel\xC2\x85", "ps\\u2029nel\\u0085", "ps\\u2029nel\\u0085"},
      {"del\x7F" "x", "del\\x7fx", "del\\x7fx"},
      {"lre\xE2\x80\xAA" "a", "lre\\u202aa", "lre\\u202aa"},
      {"rle\xE2\x80\xAB" "a", "rle\\u202ba", "rle\\u202ba"},
      {"pdf\xE2\x80\xAC" "a", "pdf\\u202ca", "pdf\\u202ca"},
      {"lro\xE2\x80\xAD" "a", "lro\\u202da", "lro\\u202da"},
      {"rlo\xE2\x80\xAEtxt.exe", "rlo\\u202etxt.exe", "rlo\\u202etxt.exe"},
      {"lri\xE2\x81\xA6" "a", "lri\\u2066a", "lri\\u2066a"},
      {"rli\xE2\x81\xA7" "a", "rli\\u2067a", "rli\\u2067a"},
      {"fsi\xE2\x81\xA8" "a", "fsi\\u2068a", "fsi\\u2068a"},
      {"pdi\xE2\x81\xA9out", "pdi\\u2069out", "pdi\\u2069out"},
      // Their neighbours are ordinary characters and stay as they are.
      {"~\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xC2\xA0", "~\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xC2\xA0",
       "~\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xC2\xA0"},
      {"raw\x9B" "1m\xE9", "raw\\x9b1m\xE9", "raw\\x9b1m\xE9"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TextOnOneLine(c.Text, TOneLineForm::Escaped), c.Escaped);
    EXPECT_EQ(EscapedForLine(c.Text), c.Escaped);
    EXPECT_EQ(TextOnOneLine(c.Text, TOneLineForm::Shown), c.Shown);
  }
}

// A path in a message is isolated left to right, and a directional
// control inside it cannot end the isolation early.
TEST(OneLineText, APathForAMessageIsIsolatedWhole) {
  EXPECT_EQ(PathForMessage("/tmp/a.txt"), "\xE2\x81\xA6/tmp/a.txt\xE2\x81\xA9");
  EXPECT_EQ(PathForMessage("/tmp/x\xE2\x81\xA9\xE2\x80\xAEy"), "\xE2\x81\xA6/tmp/x\\u2069\\u202ey\xE2\x81\xA9");
}

}  // namespace
