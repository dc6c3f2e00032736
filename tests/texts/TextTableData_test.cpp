/*
 * Pins the text tables to facts that code reading them can rely on: which numbers English holds,
 * which placeholders its entries carry, how certain texts begin and end, and where links lead.
 * English is checked against values written here, and the translated library tables are then
 * measured against English. The helpers keep no state between calls, so the tests can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "texts/SprResData.h"

namespace {

// A number that is not found is recorded as a failure without stopping the test; the caller
// carries on with an empty text.
std::string EnglishText(int32_t n) {
  for (const TSprResEntry& e : SprResLibraryTable(kLanguageEnglish))
    if (e.N == n) return std::string(e.Text);
  ADD_FAILURE() << "no English entry " << n;
  return {};
}

// Matches do not overlap, as each search resumes after the previous match. The searched string
// must not be empty, or the position would never advance.
size_t Count(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size()))
    ++count;
  return count;
}

// The placeholders of a text, in order.
std::vector<std::string> Placeholders(std::string_view text) {
  std::vector<std::string> found;
  // The three names differ in their second character, so one position adds at most one
  // placeholder.
  for (size_t pos = 0; pos < text.size(); ++pos)
    for (const char* p : {"<X>", "<Y>", "<EXT>"})
      if (text.substr(pos).starts_with(p)) found.emplace_back(p);
  return found;
}

}  // namespace

TEST(TextTableData, EnglishHoldsEveryLibraryNumberButTheComposedOnes) {
  std::vector<int32_t> expected;
  for (int32_t n = 1; n <= 810; ++n)
    if (!SprResIsComposedEntry(n)) expected.push_back(n);
  for (int32_t n = 825; n <= 834; ++n) expected.push_back(n);
  std::vector<int32_t> numbers;
  for (const TSprResEntry& e : SprResLibraryTable(kLanguageEnglish)) numbers.push_back(e.N);
  // Comparing whole vectors also fails on a wrong order or a duplicate. The size below follows
  // from 810 + 10 candidates less 17 composed numbers.
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(numbers.size(), 803u);
}

TEST(TextTableData, EnglishPlaceholdersStandWhereReadersFillThem) {
  const std::map<int32_t, std::vector<std::string>> expected = {
      {100, {"<X>"}},        {101, {"<X>"}},        {225, {"<X>"}},        {476, {"<X>"}},
      {482, {"<X>"}},        {483, {"<X>"}},        {484, {"<X>"}},        {560, {"<X>", "<Y>"}},
      {646, {"<X>"}},        {664, {"<EXT>"}},      {665, {"<EXT>"}},      {668, {"<EXT>"}},
      {669, {"<EXT>"}},      {732, {"<X>"}},        {756, {"<X>"}},        {759, {"<X>"}},        {764, {"<X>"}},        {765, {"<X>"}},        {799, {"<X>"}},
      {800, {"<X>"}},        {801, {"<X>"}},        {802, {"<X>"}},        {804, {"<X>"}},        {805, {"<X>"}},        {806, {"<X>"}},
      {807, {"<X>"}},        {808, {"<X>"}},        {809, {"<X>", "<Y>"}},     {810, {"<X>", "<Y>"}},
      {834, {"<X>", "<Y>"}},
  };
  for (const TSprResEntry& e : SprResLibraryTable(kLanguageEnglish)) {
    const auto it = expected.find(e.N);
    // Entries absent from the map must hold none of the three placeholders, so a stray one fails
    // as well.
    EXPECT_EQ(Placeholders(e.Text), it == expected.end() ? std::vector<std::string>{} : it->second) << e.N;
  }
  EXPECT_TRUE(EnglishText(668).starts_with("<EXT>"));
}

TEST(TextTableData, EnglishAddressesLineBreaksAndBlanks) {
  const std::string zip = EnglishText(752);
  EXPECT_EQ(Count(zip, "\r\n"), 5u);
  // Equal counts of CR LF and LF mean that no line feed stands without its carriage return.
  EXPECT_EQ(Count(zip, "\n"), 5u);
  EXPECT_EQ(zip.find("<a="), std::string::npos);
  EXPECT_TRUE(zip.ends_with("\r\nask.quorvane.example/zip-folder"));
  EXPECT_TRUE(EnglishText(749).ends_with("<p2><a=quorvane.example/support>quorvane.example/support</a>"));
  EXPECT_TRUE(EnglishText(751).ends_with(
      "<p2><a=quorvane.example/custom-software>quorvane.example/custom-software</a>"));
  EXPECT_NE(EnglishText(746).find("to Quorvane, the author"), std::string::npos);
  EXPECT_TRUE(EnglishText(746).ends_with("<a=quorvane.example/contact>quorvane.example/contact</a>."));
  EXPECT_TRUE(EnglishText(747).starts_with("On <a=ask.quorvane.example/vantrel>ask.quorvane.example</a> we"));
  for (int32_t n : {605, 701}) {
    const std::string t = EnglishText(n);
    EXPECT_TRUE(t.ends_with(" ") && !t.ends_with("  ")) << n;
  }
  EXPECT_EQ(EnglishText(693), "Info & Help");
}

TEST(TextTableData, EveryAddressLiesUnderTheReservedHost) {
  for (TLanguageID id = 0; id < kLanguageIDCount; ++id)
    for (const auto& table : {SprResLibraryTable(id), SprResProgramTable(id)})
      for (const TSprResEntry& e : table)
        for (size_t pos = e.Text.find("<a="); pos != std::string_view::npos; pos = e.Text.find("<a=", pos + 1)) {
          const std::string_view target = e.Text.substr(pos + 3);
          // The slash in each prefix makes the host end there, so a longer host that merely begins
          // the same way fails.
          EXPECT_TRUE(target.starts_with("quorvane.example/") || target.starts_with("ask.quorvane.example/"))
              << id << " " << e.N;
        }
}

TEST(TextTableData, TranslationsCarryTheEnglishPlaceholders) {
  for (TLanguageID id = 1; id < kLanguageIDCount; ++id) {
    const auto table = SprResLibraryTable(id);
    // Serbian is the one language whose library table must be empty; for the others a table
    // without rows fails.
    EXPECT_EQ(table.empty(), id == kLanguageSerbian) << id;
    std::set<int32_t> seen;
    for (const TSprResEntry& e : table) {
      SCOPED_TRACE(testing::Message() << "language " << id << " entry " << e.N);
      // insert reports false for a number already seen, which catches duplicates.
      EXPECT_TRUE(seen.insert(e.N).second);
      // A number that English lacks fails too, inside EnglishText.
      auto mine = Placeholders(e.Text), english = Placeholders(EnglishText(e.N));
      // Word order may move a placeholder; the set of them stays.
      std::sort(mine.begin(), mine.end());
      std::sort(english.begin(), english.end());
      EXPECT_EQ(mine, english);
    }
  }
}

TEST(TextTableData, ArabicReadsInReadingOrder) {
  std::map<int32_t, std::string> arabic;
  for (const TSprResEntry& e : SprResLibraryTable(kLanguageArabic)) arabic[e.N] = std::string(e.Text);
  // The page number comes before the page count, as in every other language.
  EXPECT_LT(arabic[560].find("<X>"), arabic[560].find("<Y>"));
  // If the table lacked the entry, both searches would return npos and the strict comparison would
  // fail.
  EXPECT_LT(arabic[834].find("<X>"), arabic[834].find("<Y>"));
  EXPECT_FALSE(arabic[476].ends_with(","));
  EXPECT_FALSE(arabic[476].ends_with(" "));
}
