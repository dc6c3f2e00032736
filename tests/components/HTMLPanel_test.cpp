#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <string>
#include <vector>

#include "components/panels/HTMLPanel.h"
#include "foundation/platform/UTF8Utils.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/OpenedUrls.h"
#include "tests/common/TempDir.h"

namespace {

// Every code point 10 pixels wide, every line 10 high; records what is drawn.
class TFixedCanvas : public THTMLCanvas {
 public:
  struct TDrawn {
    int X, Y;
    std::string Text;
    TColor Color;
    bool Bold;
  };
  int TextWidth(std::string_view AText) override {
    int n = 0;
    for (size_t i = 0; i < AText.size(); ++i)
      if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) ++n;
    return n * 10;
  }
  int TextHeight(std::string_view) override { return 10; }
  void SetStyle(bool ABold, bool, bool, bool) override { Bold = ABold; }
  void SetColor(TColor AColor) override { Color = AColor; }
  void DrawText(int AX, int AY, std::string_view AText) override {
    Drawn.push_back({AX, AY, std::string(AText), Color, Bold});
  }
  void DrawImage(int, int, const QImage&) override {}
  std::vector<TDrawn> Drawn;
  TColor Color = clDefault;
  bool Bold = false;
};

THTMLLayoutResult Pass(const std::string& AHTML, int AWidth, TFixedCanvas& ACanvas) {
  THTMLLayoutParams p;
  p.Width = AWidth;
  p.LinkColor = 0x00FF00;
  THTMLLayoutState state;
  return HTMLLayoutPass(AHTML, p, ACanvas, state);
}

}  // namespace

TEST(HTMLLayout, RunsWrapAtBlanksAndHeightsFollow) {
  TFixedCanvas c;
  const auto r = Pass("aaa bbb ccc", 75, c);  // room for 7 characters
  ASSERT_EQ(c.Drawn.size(), 2u);
  EXPECT_EQ(c.Drawn[0].Text, "aaa");
  EXPECT_EQ(c.Drawn[1].Text, "bbb ccc");
  EXPECT_EQ(c.Drawn[1].Y, 10);
  EXPECT_EQ(r.ContentHeight, 20);

  TFixedCanvas empty;
  EXPECT_EQ(Pass("", 100, empty).ContentHeight, 10);
}

TEST(HTMLLayout, EdgeCasesOfTags) {
  struct Case {
    const char* Html;
    int Width;
    std::vector<std::string> Texts;
  } cases[] = {
      {"<b>a</b> <i>b</i>", 200, {"a", "b"}},               // the lone blank is not drawn
      {"abcdef", 5, {"abcdef"}},                             // nothing fits: whole run on one line
      {"x<a=y>link</a>", 200, {"x", "<a=y>", "link", "</a>"}},  // one-character target is text
      {"<col=12AB>z", 200, {"<col=12AB>", "z"}},             // four digits: text
      {"a</a>b", 200, {"a", "</a>", "b"}},                   // closing outside a link: text
      {"ab<cd", 200, {"ab<cd"}},                             // "<" without ">": the rest is one run
      {"<>", 200, {"<>"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Html);
    TFixedCanvas c;
    Pass(k.Html, k.Width, c);
    std::vector<std::string> texts;
    for (const auto& d : c.Drawn) texts.push_back(d.Text);
    EXPECT_EQ(texts, k.Texts);
  }
  TFixedCanvas spaced;
  Pass("<b>a</b> <i>b</i>", 200, spaced);
  EXPECT_EQ(spaced.Drawn[1].X, 10);  // the two words touch
  EXPECT_TRUE(spaced.Drawn[0].Bold);
}

TEST(HTMLLayout, ColoursLinksAndPositions) {
  TFixedCanvas c;
  const auto r = Pass("<col=FF0000>r<col=F00>s<col=GGHHII>t</col>u <a=host.example/page>go</a>", 300, c);
  ASSERT_EQ(c.Drawn.size(), 5u);
  EXPECT_EQ(c.Drawn[0].Color, 0x0000FFu);  // red in the lowest byte
  EXPECT_EQ(c.Drawn[1].Color, 0x0000FFu);
  EXPECT_EQ(c.Drawn[2].Color, 0x0000FFu);  // not hexadecimal: consumed, unchanged
  EXPECT_EQ(c.Drawn[3].Color, clDefault);
  EXPECT_EQ(c.Drawn[4].Color, 0x00FF00u);
  ASSERT_EQ(r.Links.size(), 1u);
  EXPECT_EQ(r.Links[0].Target, "host.example/page");
  EXPECT_TRUE(r.Links[0].Contains(50, 0));
  EXPECT_FALSE(r.Links[0].Contains(70, 0));

  // A wrapped link covers the line on which it ends.
  TFixedCanvas w;
  const auto wrapped = Pass("abc <a=x.example/y>one two</a>", 75, w);
  ASSERT_EQ(wrapped.Links.size(), 1u);
  // It moved to a new line before its first word: from its start on the
  // first line to its end on the next.
  EXPECT_EQ(wrapped.Links[0].Area, QRect(40, 0, 30, 20));
  TFixedCanvas w2;
  const auto ends = Pass("<a=x.example/y>one two three</a>", 95, w2);
  ASSERT_EQ(ends.Links.size(), 1u);
  EXPECT_EQ(ends.Links[0].Area, QRect(0, 10, 50, 10));  // only the line on which it ends

  TFixedCanvas s;
  Pass("ab<setstartx=q>c<setx=100>d", 300, s);
  EXPECT_EQ(s.Drawn[1].X, 0);
  EXPECT_EQ(s.Drawn[2].X, 100);
}

TEST(HTMLLayout, PrepareFormsLinksAfterABlank) {
  EXPECT_EQ(PrepareHTMLText("see host.de/docs.", false, true), "see <a=host.de/docs>host.de/docs</a>.");
  EXPECT_EQ(PrepareHTMLText("see host.de/a and b", false, true), "see <a=host.de/a>host.de/a</a> and b");
  EXPECT_EQ(PrepareHTMLText("host.de/a", false, true), "host.de/a");  // no blank before it
  EXPECT_EQ(PrepareHTMLText("see host.de", false, true), "see host.de");  // no path
  EXPECT_EQ(PrepareHTMLText("a\r\nb\nc", true, false), "a<p>b\nc");
}

TEST(HTMLLayout, LinkTargetsFormedAndRefused) {
  TempDir dir;
  const std::string inside = dir.File("doc.txt", "x");
  TempDir other;
  const std::string outside = other.File("doc.txt", "x");
  const std::vector<std::string> folders{dir.Path().string()};
  struct Case {
    const char* Target;
    std::string Address;
  } cases[] = {
      {"host.example/page", "http://www.host.example/page?ref"},
      {"www.host.example/p", "http://www.host.example/p"},
      {"https://host.example/p", "https://host.example/p"},
      {"mailto:someone@host.example", "mailto:someone@host.example"},
      {"javascript:alert(1)", ""},
      {"http://", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Target);
    EXPECT_EQ(HTMLLinkAddress(k.Target, "?ref", "HOST.EXAMPLE/PAGE", folders), k.Address);
  }
  EXPECT_EQ(HTMLLinkAddress(inside, "", "", folders), inside);
  EXPECT_EQ(HTMLLinkAddress("file://" + inside, "", "", folders), inside);
  EXPECT_EQ(HTMLLinkAddress(outside, "", "", folders), "");
  EXPECT_EQ(HTMLLinkAddress(dir.Path().string(), "", "", folders), "");  // a folder is no file
}

// A local file is reached under the link rule: through another user's
// link (to the file or to an allowed folder) nothing is opened, whatever
// lies behind it.
TEST(HTMLLayout, LinksThroughAnotherUsersLinkAreRefused) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "another user's link needs root";
  const std::string file = tree.dir / "target/f00.txt";
  const std::string link = tree.dir / "share/L";
  EXPECT_EQ(HTMLLinkAddress(file, "", "", {tree.dir / "target"}), file);
  EXPECT_EQ(HTMLLinkAddress(link + "/f00.txt", "", "", {tree.dir / "target"}), "");
  EXPECT_EQ(HTMLLinkAddress(file, "", "", {link}), "");
}

// A local file's link reaches the desktop's opener by the URL of the file's
// bytes, as the file list's rows do.
TEST(HTMLPanelWidget, ALocalFileOpensByTheURLOfItsBytes) {
  THTMLPanel panel;
  OpenedUrls opened;
  panel.OpenAddress("/tmp/cfg/a#b \xE9.txt");
  EXPECT_EQ(opened.Encoded(), std::vector<std::string>{"file:///tmp/cfg/a%23b%20%E9.txt"});
}

TEST(HTMLPanelWidget, ClickOpensOnlyLinksAndAutoSizes) {
  THTMLPanel panel;
  panel.AutoCreateLinks = true;
  panel.SetAutoSize(true);
  panel.resize(300, 50);
  panel.SetHTML("Read <a=link:7>seven</a> or <a=link:x>none</a> and host.de/page");
  std::vector<std::string> opened;
  std::vector<int> ids;
  panel.OpenAddress = [&](const std::string& AAddress) { opened.push_back(AAddress); };
  panel.OnLinkClick = [&](THTMLPanel*, int32_t AId) { ids.push_back(AId); };
  panel.show();
  panel.RenderHTML(true);
  ASSERT_EQ(panel.Links().size(), 3u);
  EXPECT_GT(panel.heightForWidth(300), 0);
  EXPECT_GT(panel.heightForWidth(60), panel.heightForWidth(300));
  for (const auto& l : panel.Links()) QTest::mouseClick(&panel, Qt::LeftButton, {}, l.Area.center());
  EXPECT_EQ(ids, std::vector<int>{7});
  EXPECT_EQ(opened, std::vector<std::string>{"http://www.host.de/page"});
}
