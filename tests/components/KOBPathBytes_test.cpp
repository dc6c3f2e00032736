/*
 * Checks that file paths survive as raw bytes on their way from dropped data and through QString.
 * A path need not be valid UTF-8, so many cases carry bytes such as FF that no UTF-8 text
 * contains. UriListPaths parses a text/uri-list, DroppedPaths applies the same reading to a
 * QMimeData, and PathText and PathBytes are a pair that must undo each other.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <string>

#include "components/files/KOBPathBytes.h"

namespace {

TEST(UriListPaths, EachLocalFileUriGivesThePathsBytes) {
  const struct {
    const char* name;
    std::string list;
    TStrArray paths;
  } cases[] = {
      {"plain", "file:///tmp/plain.txt\r\n", {"/tmp/plain.txt"}},
      {"%FF is the byte FF", "file:///tmp/b%FF.txt\r\n", {"/tmp/b\xFF.txt"}},
      {"escapes in either case, UTF-8 kept as bytes", "file:///a/%c3%a4%20x", {"/a/\xC3\xA4 x"}},
      {"%2F is a slash", "file:///tmp%2Fplain.txt", {"/tmp/plain.txt"}},
      {"localhost is this machine", "file://localhost/tmp/a\r\nfile://LocalHost/tmp/b", {"/tmp/a", "/tmp/b"}},
      {"another host's file is not local", "file://server/tmp/a\r\nfile:///tmp/b", {"/tmp/b"}},
      {"a host that only Unicode upper-cases to localhost is another host", "file://localho\u017Ft/tmp/a", {}},
      {"a host with no path names nothing", "file://localhost\r\nfile://", {}},
      {"other schemes pass", "http://x/y\r\nsmb://h/s\r\nfile:///ok", {"/ok"}},
      {"the scheme in any case", "FILE:///up\r\nFile:/single", {"/up", "/single"}},
      {"comments and blank lines skipped", "# a comment\r\n\r\n  \r\nfile:///x\r\n#file:///y", {"/x"}},
      {"CR LF, LF alone and surrounding blanks", "file:///a\r\nfile:///b\n  file:///c \t\nfile:///d", {"/a", "/b", "/c", "/d"}},
      {"query and fragment are not the path", "file:///a%23b?q=1\r\nfile:///c#frag", {"/a#b", "/c"}},
      {"a malformed escape is kept as it stands", "file:///100%.txt\r\nfile:///a%4\r\nfile:///a%G1", {"/100%.txt", "/a%4", "/a%G1"}},
      {"%00 names nothing", "file:///a%00b\r\nfile:///c", {"/c"}},
      {"a relative file URI names nothing", "file:rel/a\r\nfile:///abs", {"/abs"}},
      {"empty list", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(UriListPaths(c.list), c.paths) << c.name;
}

TEST(UriListPaths, DroppedDataIsReadFromTheRawListNotFromQtsUrls) {
  QMimeData data;
  // The second name holds the byte FF, which a detour through UTF-8 text would not bring back.
  data.setData("text/uri-list", QByteArray("file:///tmp/plain.txt\r\nfile:///tmp/b%FF.txt\r\n"));
  EXPECT_EQ(DroppedPaths(&data), (TStrArray{"/tmp/plain.txt", "/tmp/b\xFF.txt"}));
  QMimeData urls;
  // QMimeData stores these URLs as an escaped list, so the blank travels as %20 and has to be
  // decoded.
  urls.setUrls({QUrl::fromLocalFile("/tmp/a b.txt")});
  EXPECT_EQ(DroppedPaths(&urls), TStrArray{"/tmp/a b.txt"});
  QMimeData text;
  // Text that merely looks like a path is not taken as a dropped file.
  text.setText("/tmp/plain.txt");
  EXPECT_TRUE(DroppedPaths(&text).empty());
  EXPECT_TRUE(DroppedPaths(nullptr).empty());
}

TEST(PathText, EveryByteStringComesBackAsItWas) {
  // A hex escape in a literal takes in all hex digits that follow it, so a new case with a letter
  // from a to f right after a byte needs the literal split.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ASCII", "/tmp/plain.txt"},
      {"UTF-8 of two, three and four bytes", "/\xC3\xA4/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "/tmp/d\xFF"},
      {"truncated sequences", "/a\xC3/b\xE2\x82/c\xF0\x9F\x98"},
      {"lone continuation bytes", "\x80\xBF"},
      {"overlong form", "\xC0\xAF/\xE0\x80\xAF"},
      {"encoded surrogates", "\xED\xA0\x80\xED\xB2\x80"},
      {"above U+10FFFF and F8..FF", "\xF4\x90\x80\x80\xF8\xFE"},
      {"a valid four-byte character beside an escaped byte", "\xF0\x9F\x98\x80\xFF\xF0\x9F\x98\x80"},
  };
  // Only the round trip is fixed here, not how the text shows a bad byte.
  for (const auto& c : cases) EXPECT_EQ(PathBytes(PathText(c.bytes)), c.bytes) << c.name;
}

TEST(PathText, ValidUTF8ReadsAsItsCharactersAndTypingAroundAByteKeepsIt) {
  EXPECT_EQ(PathText("/\xC3\xA4/\xF0\x9F\x98\x80"), QString::fromUtf8("/\xC3\xA4/\xF0\x9F\x98\x80"));
  EXPECT_EQ(PathBytes(QString::fromUtf8("/\xC3\xA4")), "/\xC3\xA4");
  EXPECT_EQ(PathBytes(PathText("/tmp/d\xFF") + "/sub"), "/tmp/d\xFF/sub");
  // Lone surrogates that no byte stands for.
  EXPECT_EQ(PathBytes(QString(QChar(0xD800)) + "a" + QChar(0xDC41)), "?a?");
}

}  // namespace
