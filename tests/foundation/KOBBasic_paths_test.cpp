/*
 * Runs tables of input and expected output against path splitting, stamp conversion, date parsing
 * and duration formatting. The splitting tests share one rule: the extension comes from the last
 * path component, and a leading dot belongs to the name. Failed parsing is told by a value, the
 * caller's default or 0, so no valid row expects that value. PathIsDirectory is the one test that
 * needs real folders and files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/basic/KOBBasic.h"
#include "tests/common/TempDir.h"

// The result is true when the path holds a '/' and has an extension. A root folder comes back
// empty, so "/x.txt" and "x.txt" would fill the outputs alike and differ in the result alone. A
// final dot is lost: "/d/a." gives the name "a" and no extension.
TEST(PathSplitting, SplitFilePathTakesTheExtensionFromTheLastComponent) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    bool result;
  } cases[] = {
      {"/d/a.txt", "/d", "a", "txt", true},
      {"/p.v2/README", "/p.v2", "README", "", false},
      {"/home/u/.bashrc", "/home/u", ".bashrc", "", false},
      {"/README", "", "README", "", false},
      {"/x.txt", "", "x", "txt", true},
      {"archive.tar.gz", "", "archive.tar", "gz", false},
      {"a.txt", "", "a", "txt", false},
      {"/a.b/c", "/a.b", "c", "", false},
      {"/", "", "", "", false},
      {"", "", "", "", false},
      {"/d/sub/", "/d/sub", "", "", false},
      {"/d/a.", "/d", "a", "", false},
      {"rel/dir/file.tar.gz", "rel/dir", "file.tar", "gz", true},
      {"/d/a:b.txt", "/d", "a:b", "txt", true},        // ':' is an ordinary character
      {"/d/x\\y.z\\w", "/d", "x\\y", "z\\w", true},    // so is '\'
      {"/d/\xC3\xA9t\xC3\xA9.md", "/d", "\xC3\xA9t\xC3\xA9", "md", true},
  };
  for (const auto& c : cases) {
    // Wrong texts at the start prove that the outputs are overwritten even when the result is
    // false.
    std::string folder = "stale", name = "stale", ext = "stale";
    EXPECT_EQ(SplitFilePath(c.path, folder, name, ext), c.result) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

// The folder stays part of the name here, so the result tells just whether an extension was found.
TEST(PathSplitting, SplitFileNameExtAndInsertBeforeExt) {
  struct Case {
    const char* file;
    const char* name;
    const char* ext;
    bool result;
    const char* inserted;  // with "_1"
  } cases[] = {
      {"/d/a.txt", "/d/a", "txt", true, "/d/a_1.txt"},
      {"a.tar.gz", "a.tar", "gz", true, "a.tar_1.gz"},
      {"/d.x/a", "/d.x/a", "", false, "/d.x/a_1"},
      {".bashrc", ".bashrc", "", false, ".bashrc_1"},
      {"/home/u/.bashrc", "/home/u/.bashrc", "", false, "/home/u/.bashrc_1"},
      {"/home/u/.config.bak", "/home/u/.config", "bak", true, "/home/u/.config_1.bak"},
      {"a.", "a", "", false, "a._1"},
      {"a", "a", "", false, "a_1"},
      {"", "", "", false, "_1"},
      {"/d/", "/d/", "", false, "/d/_1"},
  };
  for (const auto& c : cases) {
    std::string name = "stale", ext = "stale";
    EXPECT_EQ(SplitFileNameExt(c.file, name, ext), c.result) << c.file;
    EXPECT_EQ(name, c.name) << c.file;
    EXPECT_EQ(ext, c.ext) << c.file;
    // Without an extension the text goes to the very end, even behind a final dot: "a." becomes
    // "a._1", though the split drops that dot.
    EXPECT_EQ(InsertBeforeExt(c.file, "_1"), c.inserted) << c.file;
  }
  EXPECT_EQ(InsertBeforeExt("a.tar.gz", "-x"), "a.tar-x.gz");
}

// As patterns, "w*" and "s?b" would match the folders made here, yet both must give false.
TEST(PathSplitting, PathIsDirectory) {
  TempDir dir;
  const std::string folder = dir.Folder("sub");
  const std::string wild = dir.Folder("w*?");
  const std::string file = dir.File("f.txt", "x");
  // A std::string, since one row holds a zero byte. A const char* would end there, name the
  // existing folder and give true.
  struct Case { std::string path; bool result; } cases[] = {
      {folder, true},
      {folder + "/", true},
      {wild, true},
      {dir / "w*", false},         // no wildcard search
      {dir / "s?b", false},
      {file, false},
      {file + "/", false},
      {dir / "missing", false},
      {"/", true},
      {"", false},
      {folder + "//", true},       // extra '/' still name the same folder
      {std::string(folder + std::string(1, '\0') + "x"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathIsDirectory(c.path), c.result) << c.path;
}

// Missing digits at the end count as zeros: "2024030512" is 12:00:00, while "2024" reads as month
// 00 and gives the default.
TEST(TimeStamps, StampsRoundTripAndFallBackToTheDefault) {
  const TDateTime def = 12345.5;
  // No milliseconds: a stamp cannot carry them, and the round trip is compared for exact equality.
  const TDateTime t = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
  EXPECT_EQ(DateTimeToStamp(t), "20240305070809");
  EXPECT_EQ(StampToDateTime(DateTimeToStamp(t), def), t);
  // The milliseconds are dropped after rounding: 09.9996 is already 10.
  EXPECT_EQ(DateTimeToStamp(EncodeDateTime(2024, 3, 5, 7, 8, 9, 999)), "20240305070809");
  // Dates count in days, so dividing by 86400 adds 999.6 ms.
  EXPECT_EQ(DateTimeToStamp(t + 0.9996 / 86400), "20240305070810");

  struct Case { const char* stamp; TDateTime result; } cases[] = {
      {"20240305070809", t},
      {"202403051200", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0)},  // 12 digits
      {"20240305", EncodeDate(2024, 3, 5)},
      {"2024030512", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0)},
      {"18000101235959", EncodeDateTime(1800, 1, 1, 23, 59, 59, 0)},
      {"2024130507080", def},         // month 13
      {"20241305070809", def},
      {"20240230000000", def},
      {"20240305240000", def},        // hour 24
      {"20240305006000", def},
      {"2024", def},                  // month 00
      {"2024030", def},               // day 00
      {"2024030507080912", def},      // 16 digits
      {"202403050708091", def},       // 15 digits
      {"2024O305070809", def},        // a letter inside
      {"2024-03-05", def},
      {" 20240305", def},
      {"", def},
      {"00000101000000", def},        // year 0
  };
  for (const auto& c : cases) EXPECT_EQ(StampToDateTime(c.stamp, def), c.result) << c.stamp;
}

// Short stamps are padded with zeros to 14 digits, so an empty one gives a text of zeros. An empty
// result marks more than 14 characters or a byte that is no digit.
TEST(TimeStamps, StampToTextLaysOutTheDigitsWithoutRangeChecks) {
  struct Case { const char* stamp; const char* text; } cases[] = {
      {"20240305070809", "2024-03-05 07:08:09"},
      {"20240305", "2024-03-05 00:00:00"},
      {"202403051200", "2024-03-05 12:00:00"},
      {"99991399999999", "9999-13-99 99:99:99"},
      {"", "0000-00-00 00:00:00"},
      {"2024030507080912", ""},
      {"2024x305", ""},
      {"2024030507080\xC3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StampToText(c.stamp), c.text) << c.stamp;
}

// The date is read from fixed places in the first 10 bytes after trimming, the time just when
// exactly 19 bytes are left. A bad time is dropped and the date kept; a bad date gives 0.
TEST(TimeStamps, ParseISODateTime) {
  const TDateTime date = EncodeDate(2024, 3, 5);
  const TDateTime full = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
  struct Case { const char* text; TDateTime result; } cases[] = {
      {"2024-03-05", date},
      {" 2024-03-05 ", date},
      {"\t2024-03-05\r\n", date},
      {"2024-03-05 07:08:09", full},
      {"2024-03-05T07:08:09", full},
      {"2024/03/05x07.08.09", full},          // separators are not looked at
      {"2024-03-05 7:08:09", date},           // 18 bytes: the date only
      {"2024-03-05 07:08:09Z", date},         // 20 bytes
      {"2024-03-05 24:00:00", date},
      {"2024-03-05 07:60:00", date},
      {"2024-03-05 0x:08:09", date},
      {"2024-02-30", 0},
      {"2024-02-30 07:08:09", 0},             // a valid time never stands alone
      {"2024-13-01 07:08:09", 0},
      {"0000-01-01", 0},
      {"2024-3-05", 0},                       // "3-" is no integer
      {"abcd-03-05", 0},
      {"2024-03", 0},
      {"", 0},
      {"   ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseISODateTime(c.text), c.result) << c.text;
}

// Numbers in the text are paired in order with the format's letters, and their counts must match.
// "5-5.3.2024" has four numbers for three letters, hence the default. Unlike in ParseISODateTime,
// a bad time rejects the whole text.
TEST(TimeStamps, ParseDateTimeByFormat) {
  const TDateTime def = -7;
  struct Case { const char* text; const char* format; TDateTime result; } cases[] = {
      {"5.3.2024", "d.m.yyyy", EncodeDate(2024, 3, 5)},
      {"05.03.2024 07:08:09", "dd.mm.yyyy hh:nn:ss", EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)},
      {"D:20240305070809", "yyyymmddhhnnss", def},        // one run for six letters
      {"2024-03-05", "yyyy-mm-dd", EncodeDate(2024, 3, 5)},
      {"3/5/2024", "m/d/yyyy", EncodeDate(2024, 3, 5)},
      {"5.3", "d.m.yyyy", def},                            // counts differ
      {"5-5.3.2024", "d-d.m.yyyy", def},                   // 'd-d' gives d once
      {"5.3.2024", "dd.mm.yyyy", EncodeDate(2024, 3, 5)},
      {"07:08", "hh:nn", def},                              // no date letters
      {"31.2.2024", "d.m.yyyy", def},
      {"5.3.2024 25:00", "d.m.yyyy h:n", def},
      {"5.3.99999999999", "d.m.yyyy", def},                // a run too long reads as 0
      {"", "d.m.yyyy", def},
      {"5.3.2024", "", def},
      {"5.3.2024", "D.M.YYYY", def},                       // upper case does not count
      {"x5y3z2024", "d m y", EncodeDate(2024, 3, 5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDateTimeByFormat(c.text, c.format, def), c.result) << c.text << " / " << c.format;
}

// Hours do not wrap at 24. For the largest value, 596523 hours leave 847 seconds, which is 14:07.
// The smallest has a magnitude one larger, hence 14:08, which does not fit into int32_t, so
// negating it in that type would overflow.
TEST(Durations, WholeSeconds) {
  struct Case { int32_t seconds; const char* hms; const char* msOrHms; } cases[] = {
      {0, "00:00:00", "00:00"},
      {59, "00:00:59", "00:59"},
      {123, "00:02:03", "02:03"},
      {3599, "00:59:59", "59:59"},
      {3600, "01:00:00", "01:00:00"},
      {3723, "01:02:03", "01:02:03"},
      {360000, "100:00:00", "100:00:00"},
      {std::numeric_limits<int32_t>::max(), "596523:14:07", "596523:14:07"},
      {-123, "-00:02:03", "-02:03"},
      {std::numeric_limits<int32_t>::min(), "-596523:14:08", "-596523:14:08"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecToHMS(c.seconds, ":"), c.hms) << c.seconds;
    EXPECT_EQ(SecToMSorHMS(c.seconds, ":"), c.msOrHms) << c.seconds;
  }
  EXPECT_EQ(SecToHMS(3723, " - "), "01 - 02 - 03");
  EXPECT_EQ(SecToMSorHMS(61, ""), "0101");
}

// With milliseconds the value is rounded to them before it is split: 59.9996 is 60000 ms and shows
// as 01:00:000. Without them it is rounded to whole seconds, so 3.5 shows as 00:03:500 or 00:04. A
// value rounded to 0 loses its minus sign, and huge ones are held within the int32_t range.
TEST(Durations, FractionalSeconds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double seconds; const char* withMs; const char* withoutMs; } cases[] = {
      {61.25, "01:01:250", "01:01"},
      {0, "00:00:000", "00:00"},
      {0.0625, "00:00:062", "00:00"},        // 62.5 ms: half to even
      {0.1875, "00:00:188", "00:00"},        // 187.5 ms: half to even
      {59.9996, "01:00:000", "01:00"},       // 1000 ms carry into the seconds
      {3599.9999, "01:00:00:000", "01:00:00"},
      {2.5, "00:02:500", "00:02"},           // whole seconds: half to even
      {3.5, "00:03:500", "00:04"},
      {3723.004, "01:02:03:004", "01:02:03"},
      {-1.5, "-00:01:500", "-00:02"},
      {-0.0001, "00:00:000", "00:00"},
      {nan, "00:00:000", "00:00"},
      {inf, "596523:14:07:000", "596523:14:07"},
      {1e300, "596523:14:07:000", "596523:14:07"},
      {-inf, "-596523:14:07:000", "-596523:14:08"},
  };
  for (const auto& c : cases) {
    // With the flag set, SecToTimeText must give the same text as SecToMSorHMSWithMs.
    EXPECT_EQ(SecToMSorHMSWithMs(":", c.seconds), c.withMs) << c.seconds;
    EXPECT_EQ(SecToTimeText(true, ":", c.seconds), c.withMs) << c.seconds;
    EXPECT_EQ(SecToTimeText(false, ":", c.seconds), c.withoutMs) << c.seconds;
  }
}
