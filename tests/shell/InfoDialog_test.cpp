/*
 * Tests the info window through a real program object: which page it opens on, how an open window
 * follows a language switch, and the HTML of its pages. The fixture loads the texts and puts a
 * program object on a main window; the tests then drive the info dialog object it hands out and
 * look at widgets found by object name or at page HTML. The loaded language and the layout
 * direction belong to the whole process, so the fixture puts both back after a test.
 */
#include "shell/KOBInfoDialogObj.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "components/controls/StretchImage.h"
#include "components/panels/HTMLPanel.h"
#include "shell/prog/VRNProgObj.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

class InfoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
    // Only the English header picture is set, so a 40 by 8 picture seen under another language can
    // only be this one.
    Sp.ImgHeaderEN = QImage(40, 8, QImage::Format_RGB32);
    Sp.ImgHeaderEN.fill(Qt::blue);
  }
  void TearDown() override {
    SprResLoadLanguage(kLanguageEnglish);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);  // Arabic sets it for the whole program
  }
  void Switch(TLanguageID ALanguage) {
    // The first call changes what SprResText returns, and so what the tests expect; the second has
    // the open window follow.
    SprResLoadLanguage(ALanguage);
    Sp.SetLanguage(ALanguage);
  }
  std::string TabText(int AIndex) const {
    // Needs an open window: Window() is null again once it was closed.
    return Info()->Window()->findChild<QTabWidget*>("pc")->tabText(AIndex).toStdString();
  }
  TInfoDialogObj* Info() const { return Sp.InfoDialog(); }

  // Declared before Sp, which holds its address and so must be destroyed first.
  QMainWindow Main;
  TVRNProgObj Sp{&Main, nullptr};
};

TEST_F(InfoWindowTest, OpenedTwiceIsOneWindowOnTheNewPage) {
  Info()->ShowInfoWindow(5001);
  QWidget* w = Info()->Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), &Main);
  EXPECT_FALSE(w->isModal());
  auto* pc = w->findChild<QTabWidget*>("pc");
  ASSERT_EQ(pc->count(), 6);
  EXPECT_EQ(pc->currentWidget()->objectName(), "tab5001");
  Info()->ShowInfoWindow(5005);
  EXPECT_EQ(Info()->Window(), w);
  EXPECT_EQ(pc->currentWidget()->objectName(), "tab5005");
  // The info window is a child of Main, so a second one would show up here as a second "pc".
  EXPECT_EQ(Main.findChildren<QTabWidget*>("pc").size(), 1);
  w->close();
  // The window may go only when events run after close(), so this polls, running events, until
  // Window() is null.
  QTRY_VERIFY(Info()->Window() == nullptr);
  Info()->ShowInfoWindow(5000);
  ASSERT_NE(Info()->Window(), nullptr);
  EXPECT_EQ(Info()->Window()->findChild<QTabWidget*>("pc")->currentWidget()->objectName(), "tab5000");
}

TEST_F(InfoWindowTest, LanguageSwitchRetextsTheOpenWindow) {
  Info()->InfoThanks = {"Ana & Bo"};
  Info()->ProgVersion = "26.12.12";
  Info()->ShowInfoWindow(5005);
  EXPECT_EQ(Info()->Window()->windowTitle().toStdString(), SprResText(719));
  EXPECT_EQ(TabText(0), "Introduction");
  Switch(kLanguageGerman);
  EXPECT_EQ(Info()->Window()->windowTitle().toStdString(), SprResText(719));
  // Guards the title check above: had the table stayed English, both of its sides would still
  // agree.
  EXPECT_NE(SprResText(719), "Help and Introduction");
  EXPECT_EQ(TabText(5), SprResText(727));
  const std::string about = Info()->Window()->findChild<THTMLPanel*>("hp5005")->HTML();
  // Version and names were set before the window opened and must survive the switch, while the
  // heading turns German. The "&" stands in the HTML as it was given.
  EXPECT_NE(about.find("<p>Version 26.12.12<p>"), std::string::npos) << about;
  EXPECT_NE(about.find("<b>Danke</b><p2>Ana & Bo"), std::string::npos) << about;
  EXPECT_NE(about.find("Quorvane"), std::string::npos);
  // The German header falls back to the English picture.
  EXPECT_EQ(Info()->Window()->findChild<TStretchImage*>("headerimg")->Picture().size(), QSize(40, 8));
  Switch(kLanguageArabic);
  EXPECT_EQ(Info()->Window()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(TabText(0), SprResText(691));
}

// Laid out right to left (Arabic), the about page's copyright line keeps its
// year range in reading order.
TEST_F(InfoWindowTest, TheYearRangeReadsInOrderOnARightToLeftPage) {
  Info()->ProgYear = "2013";
  Info()->ProgCompilationYear = "2026";
  const std::string html = Info()->PageHTML(5005);
  const size_t at = html.find("2013");
  ASSERT_NE(at, std::string::npos) << html;
  // The line runs from behind the "<br>" before the year (4 characters) to the next tag.
  const size_t start = html.rfind("<br>", at) + 4;
  const QString line = QString::fromStdString(html.substr(start, html.find('<', at) - start));
  QTextLayout layout(line, QApplication::font());
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  // Only this one line is laid out, so its width must hold the whole text.
  QTextLine text = layout.createLine();
  text.setLineWidth(1000);
  layout.endLayout();
  // The x position at which a word starts once laid out, which can differ from its order in the
  // string.
  const auto x = [&](const char* AWord) { return text.cursorToX(line.indexOf(QLatin1String(AWord))); };
  EXPECT_LT(x("2013"), x("2026")) << line.toStdString();
  EXPECT_LT(x("2026"), x("Quorvane")) << line.toStdString();
}

TEST_F(InfoWindowTest, PagesCarryTheirTextsAndLinks) {
  Info()->HelpTexts = {842, 843};
  const struct {
    int32_t Page;
    std::vector<std::string> Parts;
  } cases[] = {
      {5000, {"<b>" + SprResText(691) + "</b><p2>", SprResText(842) + "<p>", SprResText(843) + "<p>"}},
      {5001, {"<b>" + SprResText(745) + "</b>", "<b>" + SprResText(748) + "</b>", SprResText(751)}},
      {5002, {"<b>" + SprResText(742) + "</b>", ">" + SprResText(734) + "</a>"}},
      {5003, {"<b>" + SprResText(743) + "</b>", "<b>" + SprResText(744) + "</b>", SprResText(751)}},
      {5004, {"<b>" + SprResText(740) + "</b>", "<a=quorvane.example/support>"}},
  };
  // Each part is looked for anywhere in the page; their order is not checked. PageHTML needs no
  // open window.
  for (const auto& c : cases) {
    const std::string html = Info()->PageHTML(c.Page);
    for (const auto& part : c.Parts) EXPECT_NE(html.find(part), std::string::npos) << c.Page << ": " << part;
  }
}

}  // namespace
