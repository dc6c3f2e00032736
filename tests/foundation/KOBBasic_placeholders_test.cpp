/*
 * Checks the expansion of %...% placeholders for dates, source paths, file sizes and running
 * numbers. Known forms are replaced and the text around them is kept; unknown forms stay as typed.
 * Date and path forms match in any case, size and number forms in lower case alone. Path
 * placeholders are expanded step by step, so inserted text can be expanded again, up to a limit on
 * growth.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/FormatSettings.h"

namespace {

// 5 March 2024, 07:08:09.
TDateTime SampleTime() { return EncodeDateTime(2024, 3, 5, 7, 8, 9, 0); }

}  // namespace

// With the flag true, the forms with a colon stay as typed. The sample month, day and time parts
// have one digit, so %M% and %MM% differ. %MM% alone is the month, but after HH in a joint form MM
// is the minute, which on its own is %II%. One literal is split before "5", as the hex escape
// would otherwise take in that digit.
TEST(DatePlaceholders, EveryFormInBothModes) {
  struct Case {
    const char* text;
    const char* fileNameMode;
    const char* otherMode;
  } cases[] = {
      {"%JJ%", "24", "24"},
      {"%YY%", "24", "24"},
      {"%JJJJ%", "2024", "2024"},
      {"%YYYY%", "2024", "2024"},
      {"%MM%", "03", "03"},
      {"%M%", "3", "3"},
      {"%TT%", "05", "05"},
      {"%T%", "5", "5"},
      {"%DD%", "05", "05"},
      {"%D%", "5", "5"},
      {"%HH%", "07", "07"},
      {"%H%", "7", "7"},
      {"%II%", "08", "08"},
      {"%I%", "8", "8"},
      {"%SS%", "09", "09"},
      {"%S%", "9", "9"},
      {"%DATE%", "2024-03-05", "2024-03-05"},
      {"%TIME%", "07-08-09", "07-08-09"},
      {"%DD.MM.YYYY%", "05.03.2024", "05.03.2024"},
      {"%YYYY-MM-DD%", "2024-03-05", "2024-03-05"},
      {"%HH-MM-SS%", "07-08-09", "07-08-09"},
      {"%HH-MM%", "07-08", "07-08"},
      {"%HH:MM:SS%", "%HH:MM:SS%", "07:08:09"},
      {"%HH:MM%", "%HH:MM%", "07:08"},
      // Any case, several at once, text around them kept.
      {"%yyyy%", "2024", "2024"},
      {"%Yyyy%", "2024", "2024"},
      {"%YYYY%%MM%%DD%", "20240305", "20240305"},
      {"log-%date%_%hh:mm%.txt", "log-2024-03-05_%hh:mm%.txt", "log-2024-03-05_07:08.txt"},
      {"%mm%/%MM%", "03/03", "03/03"},
      {"\xC3\xA4%d%\xC3\xB6", "\xC3\xA4" "5\xC3\xB6", "\xC3\xA4" "5\xC3\xB6"},
      {"no placeholder", "no placeholder", "no placeholder"},
      {"%YYY%%Q%%%", "%YYY%%Q%%%", "%YYY%%Q%%%"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceDatePlaceholders(c.text, true, SampleTime()), c.fileNameMode) << c.text;
    EXPECT_EQ(ReplaceDatePlaceholders(c.text, false, SampleTime()), c.otherMode) << c.text;
  }
  // Rounded to the millisecond first: 07:08:09 held a hair low is still 09.
  EXPECT_EQ(ReplaceDatePlaceholders("%SS%", true, SampleTime() - 1e-10), "09");
}

// The suffix goes before the closing percent and matches in any case: "-m" also expands %JJ-M%.
// The colon forms follow the same rule as without a suffix.
TEST(DatePlaceholders, SuffixedFormsOfAFileTime) {
  const TDateTime modified = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  struct Case {
    const char* text;
    const char* suffix;
    const char* fileNameMode;
    const char* otherMode;
  } cases[] = {
      {"%yyyy-m%", "-m", "1999", "1999"},
      {"%JJ-M%%MM-M%%DD-M%", "-m", "991231", "991231"},
      {"%I-m%:%S-m%", "-m", "59:58", "59:58"},
      {"%DATE-M%", "-M", "1999-12-31", "1999-12-31"},
      {"%HH-MM-SS-c%", "-c", "23-59-58", "23-59-58"},
      {"%HH:MM-M%", "-m", "%HH:MM-M%", "23:59"},
      {"%HH:MM:SS-a%", "-a", "%HH:MM:SS-a%", "23:59:58"},
      // Other suffixes and the plain forms are left alone.
      {"%yyyy% %yyyy-c%", "-m", "%yyyy% %yyyy-c%", "%yyyy% %yyyy-c%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceDatePlaceholdersWithSuffix(c.text, c.suffix, true, modified), c.fileNameMode)
        << c.text;
    EXPECT_EQ(ReplaceDatePlaceholdersWithSuffix(c.text, c.suffix, false, modified), c.otherMode)
        << c.text;
  }
}

// %path% ends with the '/', and %ext% leaves the dot out. %drive% is replaced by nothing.
TEST(FilePlaceholders, NamedPartsOfTheSourcePath) {
  const std::string path = "/home/u/Texts/2024/report.old.txt";
  struct Case { const char* text; const char* result; } cases[] = {
      {"%filepath%", "/home/u/Texts/2024/report.old.txt"},
      {"%dateipfad%", "/home/u/Texts/2024/report.old.txt"},
      {"%filename%", "report.old.txt"},
      {"%DateiName%", "report.old.txt"},
      {"%name%-1", "report.old-1"},
      {"%Name%.%EXT%", "report.old.txt"},
      {"%path%", "/home/u/Texts/2024/"},
      {"%pfad%x", "/home/u/Texts/2024/x"},
      {"[%drive%]", "[]"},
      {"%nam%%ex%", "%nam%%ex%"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceFilePlaceholders(c.text, path), c.result) << c.text;

  // The parts follow SplitFilePath, except that %path% keeps its final '/': "/report." gives the
  // folder "/", where SplitFilePath gives an empty one for a file in the root.
  struct PathCase { const char* path; const char* name; const char* ext; const char* folder; } paths[] = {
      {"/home/u/.bashrc", ".bashrc", "", "/home/u/"},
      {"/p.v2/README", "README", "", "/p.v2/"},
      {"/a:b/c:d.tar.gz", "c:d.tar", "gz", "/a:b/"},  // ':' is an ordinary character
      {"report.txt", "report", "txt", ""},
      {"/report.", "report", "", "/"},
  };
  for (const auto& p : paths)
    EXPECT_EQ(ReplaceFilePlaceholders("%name%|%ext%|%path%", p.path),
              std::string(p.name) + "|" + p.ext + "|" + p.folder)
        << p.path;
}

TEST(FilePlaceholders, LaterStepsSeeWhatEarlierStepsInserted) {
  // %filepath% comes first, so the %ext% inside the inserted path is expanded;
  // %path% comes after %ext%, so its copy stays.
  const std::string path = "/data/%ext%/a.txt";
  EXPECT_EQ(ReplaceFilePlaceholders("%filepath%", path), "/data/txt/a.txt");
  EXPECT_EQ(ReplaceFilePlaceholders("%path%", path), "/data/%ext%/");
  // %filename% is replaced after %name%, so the %name% it brings in stays.
  EXPECT_EQ(ReplaceFilePlaceholders("%filename%", "/d/%name%.x"), "%name%.x");
}

// Positive levels count from the root, negative ones back from the file, so with four folders 2 is
// "u" and -2 is "Texts". A level past the depth gives an empty text as long as the loop reaches
// it: %folder5% vanishes, %folder99% stays.
TEST(FilePlaceholders, FolderLevels) {
  const std::string path = "/home/u/Texts/2024/report.txt";
  struct Case { const char* text; const char* result; } cases[] = {
      {"%folder1%", "home"},
      {"%folder-1%", "2024"},
      {"%folder2%", "u"},
      {"%folder-2%", "Texts"},
      {"%folder4%", "2024"},
      {"%folder-4%", "home"},
      {"%folder5%", ""},
      {"%folder-5%", ""},
      {"%folder0%", "%folder0%"},
      {"%folder99%", "%folder99%"},  // the loop gives up after 51
      {"%FOLDER1%/%Ordner-1%/%dir3%", "home/2024/Texts"},
      {"%folder1%%folder1%", "homehome"},
      {"%folder01%", "%folder01%"},
      {"%folder-1%-%folder52%", "2024-%folder52%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceFilePlaceholders(c.text, path), c.result) << c.text;

  // A file in the root has no folder levels.
  EXPECT_EQ(ReplaceFilePlaceholders("%folder1%-x", "/report.txt"), "-x");
  EXPECT_EQ(ReplaceFilePlaceholders("%folder-1%%dir1%", "/report.txt"), "");

  // Levels up to 51 are reached, 52 is not.
  std::string deep;
  // With 60 folders, level -51 is 60 - 51 + 1 = 10, hence f10 below.
  for (int i = 1; i <= 60; ++i) deep += "/f" + std::to_string(i);
  deep += "/x.txt";
  EXPECT_EQ(ReplaceFilePlaceholders("%folder51%|%folder52%|%folder-51%", deep),
            "f51|%folder52%|f10");
}

TEST(FilePlaceholders, FolderNamesHoldingPlaceholdersCannotExplode) {
  // Every folder name holds the next level's placeholder many times; each
  // level would multiply the result by 200.
  std::string path;
  // Ending at 8 keeps the placeholder number at one digit and each copy at 6 bytes, which the
  // sizes below rely on.
  for (int level = 1; level <= 8; ++level) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "%dir" + std::to_string(level + 1) + "%";
    path += "/" + name;
  }
  path += "/x.txt";
  const std::string result = ReplaceFilePlaceholders("%dir1%", path);
  // Level 1 gives 200 * 6 = 1200 bytes and level 2 gives 240000. Level 3 would put 1200 bytes in
  // place of each of the 40000 copies, 48 million in all.
  EXPECT_LE(result.size(), 4 * 6 + kMaxPlaceholderGrowth);
  // Levels 1 and 2 were expanded (200 * 200 copies of '%dir3%'), level 3 was
  // refused and stopped the expansion.
  EXPECT_EQ(result.size(), 200u * 200u * 6u);
  EXPECT_EQ(result.substr(0, 12), "%dir3%%dir3%");
}

// Forms without decimals cut off the fraction, so 1536 bytes are 1 KB; forms with decimals round,
// so 1536 / 1048576 = 0.00146484 gives 0.001465 with six places. Up to 3 places are allowed for kb
// and 3 more for each larger unit; beyond that the placeholder stays.
TEST(SizePlaceholders, UnitsDecimalsAndCase) {
  struct Case { const char* text; int64_t size; const char* result; } cases[] = {
      {"%size%", 1536, "1.500 KB"},
      {"%size-b%", 1536, "1536"},
      {"%size-kb%", 1536, "1"},
      {"%size-mb%|%size-gb%|%size-tb%", 1536, "0|0|0"},
      {"%size-kb-1%|%size-kb-2%|%size-kb-3%", 1536, "1.5|1.50|1.500"},
      {"%size-kb-4%", 1536, "%size-kb-4%"},
      {"%size-mb-3%", 1536, "0.001"},
      {"%size-mb-6%|%size-mb-7%", 1536, "0.001465|%size-mb-7%"},
      {"%size-gb-9%|%size-gb-10%", 1536, "0.000001431|%size-gb-10%"},
      {"%size-tb-12%|%size-tb-13%", 1536, "0.000000001397|%size-tb-13%"},
      {"%size-b-1%", 1536, "%size-b-1%"},
      {"%size-mb-2%", 1048576 * 1500LL, "1500.00"},  // no thousands separators
      {"%size%", 1048576 * 1500LL, "1.465 GB"},
      {"%size-gb%", 5LL << 30, "5"},
      {"%size-tb-1%", 3LL << 40, "3.0"},
      {"%Size%|%SIZE-B%", 1536, "%Size%|%SIZE-B%"},
      {"%size%%size%", 999, "999 Byte999 Byte"},
      {"size", 1536, "size"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceSizePlaceholders(c.text, c.size), c.result) << c.text;
}

TEST(SizePlaceholders, SystemDecimalSeparator) {
  // Saved first, since the settings are global and other tests expect a '.'. The checks use EXPECT
  // because a failed ASSERT would leave the function before the settings are put back.
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings({',', '.'});
  EXPECT_EQ(ReplaceSizePlaceholders("%size-kb-2%", 1536), "1,50");
  EXPECT_EQ(ReplaceSizePlaceholders("%size-mb-2%", 1048576 * 1500LL), "1500,00");
  SetFormatSettings(saved);
}

// The width is the count of zeros plus one, so %00num% gives three digits. A single zero is no
// valid form and stays, and in front of %000num% it keeps that one from being replaced too. Longer
// numbers are not cut, and a minus sign comes before the padding.
TEST(NumPlaceholders, PlainAndZeroPadded) {
  struct Case { const char* text; int32_t number; const char* result; } cases[] = {
      {"%num%", 12, "12"},
      {"%00num%", 12, "012"},
      {"%00num%", 7, "007"},
      {"%000num%", 7, "0007"},
      {"%0000num%", 123456, "123456"},
      {"%0num%", 7, "%0num%"},
      {"a%num%b%00num%c%00num%", 5, "a5b005c005"},
      {"%0num%%000num%", 5, "%0num%%000num%"},
      {"%NUM%|%00NUM%", 5, "%NUM%|%00NUM%"},
      {"%00num%", 0, "000"},
      {"%00num%", -7, "-007"},
      {"%num%", -2147483647 - 1, "-2147483648"},
      {"name", 5, "name"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceNumPlaceholders(c.text, c.number), c.result) << c.text;
}

// The width is the number of digits in the count, with a minus sign left out: 250 gives three, the
// smallest int32_t ten and 0 one. A number longer than the count is printed in full.
TEST(NumPlaceholders, PaddedToTheDigitsOfTheCount) {
  struct Case { const char* text; int32_t number, count; const char* result; } cases[] = {
      {"%abs0num%", 5, 10, "05"},
      {"%abs0num%", 7, 250, "007"},
      {"%abs0num%", 120, 250, "120"},
      {"%abs0num%", 7, 9, "7"},
      {"%abs0num%", 1234, 9, "1234"},
      {"%abs0num%-%abs0num%", 3, 1000, "0003-0003"},
      {"%ABS0NUM%", 3, 1000, "%ABS0NUM%"},
      {"%abs0num%", 3, 0, "3"},
      {"%abs0num%", 3, -2147483647 - 1, "0000000003"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAbsNumPlaceholder(c.text, c.number, c.count), c.result) << c.text;
}

// The words size, num, yyyy and folder1 stand without percent signs and must not be taken for
// placeholders.
TEST(Placeholders, TextWithoutPercentPassesEveryOperation) {
  const std::string text = "report \xC3\xA4 size num yyyy folder1";
  EXPECT_EQ(ReplaceDatePlaceholders(text, true, SampleTime()), text);
  EXPECT_EQ(ReplaceDatePlaceholdersWithSuffix(text, "-m", false, SampleTime()), text);
  EXPECT_EQ(ReplaceFilePlaceholders(text, "/a/b.txt"), text);
  EXPECT_EQ(ReplaceSizePlaceholders(text, 1), text);
  EXPECT_EQ(ReplaceNumPlaceholders(text, 1), text);
  EXPECT_EQ(ReplaceAbsNumPlaceholder(text, 1, 1), text);
}

// A fresh record has the flag unset and its times and size at zero, so these fields are defined
// before they are filled.
TEST(Placeholders, InitFileDateSizeRec) {
  TFileDateSizeRec rec = InitFileDateSizeRec();
  EXPECT_FALSE(rec.Flag);
  EXPECT_EQ(rec.Created, 0);
  EXPECT_EQ(rec.Modified, 0);
  EXPECT_EQ(rec.Accessed, 0);
  EXPECT_EQ(rec.Date4, 0);
  EXPECT_EQ(rec.Size, 0);
}
