/*
 * Checks the combo boxes for encodings, line breaks and file formats: which items they hold, how
 * the items are named and which value is selected. In the first two, optional items come before
 * the fixed ones and shift the indices, so tests compare the values behind the items as well as
 * positions. Setters change the value silently and ignore what has no item, whereas user input
 * fires the events. Item names come from the loaded language and are refreshed by UpdateItems, not
 * by loading another language.
 */
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "components/controls/CodePageComboBox.h"
#include "components/controls/FileFormatComboBox.h"
#include "components/controls/KOBEncodingNames.h"
#include "components/controls/LineBreakComboBox.h"
#include "texts/SprResGlobal.h"

namespace {

// Reads the values in list order; it works for any box that has count() and ItemValue().
template <class TBox>
std::vector<int32_t> Values(const TBox& ABox) {
  std::vector<int32_t> values;
  for (int i = 0; i < ABox.count(); ++i) values.push_back(ABox.ItemValue(i));
  return values;
}

// Item names depend on the language loaded for the whole process. English is loaded before each
// test of this fixture, so the names written out below hold, and again afterwards, because one
// test switches to German.
class EncodingBoxes : public testing::Test {
 protected:
  void SetUp() override { SprResLoadLanguage(kLanguageEnglish); }
  void TearDown() override { SprResLoadLanguage(kLanguageEnglish); }
};

}  // namespace

TEST_F(EncodingBoxes, ItemValuesFollowTheOptionalItems) {
  const std::vector<int32_t> encodings = {cpASCII,       cpLatin1,      cpLatin2,      cpWindowsANSI, cpWindows1250,
                                          cpWindows1251, cpWindows1252, cpWindows1253, cpUTF7,        cpUTF8,
                                          cpUTF16LE,     cpUTF16BE,     cpUTF32LE,     cpUTF32BE};
  TCodePageComboBox cp;
  EXPECT_EQ(Values(cp), encodings);
  EXPECT_EQ(cp.currentIndex(), 9);  // 65001, the default
  cp.SetShowItemAutoDetect(true);
  cp.SetShowItemKeep(true);
  // The two optional items, auto-detect and keep, stand in front of the 14 encodings. Together
  // that makes 16, which is also the number of rows the open list shows.
  std::vector<int32_t> full = {2, 3};
  full.insert(full.end(), encodings.begin(), encodings.end());
  EXPECT_EQ(Values(cp), full);
  EXPECT_EQ(cp.maxVisibleItems(), 16);

  TLineBreakComboBox lb;
  EXPECT_EQ(Values(lb), (std::vector<int32_t>{lbCRLF, lbLF, lbCR, lbNL, lbFF, lbNEL, lbLS, lbPS, lbVT}));
  // Without the extended items just the three common breaks remain.
  lb.SetShowExtendedItems(false);
  EXPECT_EQ(Values(lb), (std::vector<int32_t>{lbCRLF, lbLF, lbCR}));
  lb.SetShowItemAutoDetect(true);
  lb.SetShowItemKeep(true);
  lb.SetShowItemSystem(true);
  EXPECT_EQ(Values(lb), (std::vector<int32_t>{lbAutoDetect, lbKeep, lbSystem, lbCRLF, lbLF, lbCR}));
  // Three optional items now precede the fixed ones, so the default CR LF has moved from index 0
  // to 3.
  EXPECT_EQ(lb.currentIndex(), 3);
}

TEST_F(EncodingBoxes, WindowsIsShortenedInTheListButNotInTheNameFunction) {
  TCodePageComboBox cp;
  // The expected text is built from the name itself: 7 is the length of "WINDOWS", which the box
  // replaces by "WIN".
  EXPECT_EQ(cp.itemText(3).toStdString(), EncodingToName(1, true).find("WINDOWS") != std::string::npos
                                              ? "WIN" + EncodingToName(1, true).substr(7)
                                              : EncodingToName(1, true));
  cp.NameFunction = CodePageDisplayName;
  // Assigning a name function does not rename existing items; this rebuild does.
  cp.UpdateItems();
  EXPECT_EQ(cp.itemText(3).toStdString(), "WIN CODEPAGE (ANSI)");
  EXPECT_EQ(cp.itemText(4).toStdString(), "WIN-1250 (Central European)");
  EXPECT_EQ(cp.itemText(7).toStdString(), "WIN-1253 (Greek)");
  std::string name;
  // Called directly, the name function gives the long form, so the shortening belongs to the box.
  CodePageDisplayName(cpWindows1250, true, name);
  EXPECT_EQ(name, "WINDOWS-1250 (Central European)");
  CodePageDisplayName(2, false, name);
  EXPECT_EQ(name, "AUTO");
}

TEST_F(EncodingBoxes, ValuesWithoutItemChangeNothing) {
  TCodePageComboBox cp;
  cp.SetCodePage(cpUTF8BOM);  // UTF-8 with mark has no item
  EXPECT_EQ(cp.CodePage(), cpUTF8);
  EXPECT_EQ(cp.currentIndex(), 9);
  // A known name without an item and an unknown name are treated alike: value and selection stay.
  cp.SetCodePageAsString("UTF-8 BOM");
  EXPECT_EQ(cp.CodePage(), cpUTF8);
  cp.SetCodePageAsString("no such encoding");
  EXPECT_EQ(cp.CodePage(), cpUTF8);
  // This is the auto-detect value, refused while its item is hidden. As soon as the item is shown,
  // the same value is accepted.
  cp.SetCodePage(2);
  EXPECT_EQ(cp.CodePage(), cpUTF8);
  cp.SetShowItemAutoDetect(true);
  cp.SetCodePage(cpAutoDetect);
  EXPECT_EQ(cp.CodePage(), cpAutoDetect);
  EXPECT_EQ(cp.currentIndex(), 0);
  // The rebuild never selects an optional item: nothing is selected, the value stays.
  cp.SetShowItemKeep(true);
  EXPECT_EQ(cp.currentIndex(), -1);
  EXPECT_EQ(cp.CodePage(), cpAutoDetect);
  // A value that has an item brings the selection back after the rebuild left none.
  cp.SetCodePageAsIsoString("ISO-8859-1");
  EXPECT_EQ(cp.CodePage(), cpLatin1);
  EXPECT_EQ(cp.ItemValue(cp.currentIndex()), cpLatin1);
}

TEST_F(EncodingBoxes, LineBreakTextSettersMoveTheShownItemToo) {
  TLineBreakComboBox lb;
  lb.SetLineBreakAsString("LF");
  EXPECT_EQ(lb.LineBreak(), lbLF);
  EXPECT_EQ(lb.ItemValue(lb.currentIndex()), lbLF);
  lb.SetLineBreakAsIsoString("CR");
  EXPECT_EQ(lb.ItemValue(lb.currentIndex()), lbCR);
  lb.SetLineBreakAsString("no such break");
  EXPECT_EQ(lb.LineBreak(), lbCR);
  EXPECT_EQ(lb.ItemValue(lb.currentIndex()), lbCR);
  lb.SetLineBreakAsString("SYSTEM");  // no system item yet
  EXPECT_EQ(lb.LineBreak(), lbCR);
  lb.SetShowItemSystem(true);
  lb.SetLineBreakAsString("SYSTEM");
  EXPECT_EQ(lb.LineBreak(), lbSystem);
  // The system item is the only optional one shown, so it comes first.
  EXPECT_EQ(lb.currentIndex(), 0);
  // The value stays "system" and is resolved only on conversion. A line feed is expected, so this
  // check holds on Unix-like systems.
  EXPECT_EQ(LineBreakToString(lb.LineBreak()), "\n");
  EXPECT_EQ(lb.LineBreakAsIsoString(), "SYSTEM");
}

// A name too long for its box keeps its start in view, also right to left,
// where the box would show only its end: two names that differ only in
// their first letter look different in the box's left half.
TEST_F(EncodingBoxes, ALongNameKeepsItsStartInView) {
  const std::string tail = " - Windows, DOS, OS/2, CP/M, TOS (U+000D + U+000A) and a little more";
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    QImage shown[2];
    for (int i = 0; i < 2; ++i) {
      TCodePageComboBox box;
      box.setLayoutDirection(direction);
      // Gives all items the same name. Between the two rounds it differs in the first letter
      // alone, so any difference in the pictures must come from the start of the name.
      box.NameFunction = [&](int32_t, bool, std::string& AName) { AName = (i == 0 ? "W" : "M") + tail; };
      box.UpdateItems();
      // Far too narrow for the name, which forces the box to choose the part it shows.
      box.resize(160, box.sizeHint().height());
      shown[i] = box.grab().toImage();
    }
    const QRect leftHalf(0, 0, shown[0].width() / 2, shown[0].height());
    EXPECT_NE(shown[0].copy(leftHalf), shown[1].copy(leftHalf));
  }
}

TEST_F(EncodingBoxes, OnlyTheUsersChoiceFiresTheEvents) {
  TLineBreakComboBox lb;
  lb.SetShowItemSystem(true);
  std::vector<int32_t> chosen;
  int changes = 0;
  lb.OnSelectionChange = [&](TLineBreakComboBox* ASender, int32_t AValue) {
    EXPECT_EQ(ASender, &lb);
    chosen.push_back(AValue);
  };
  lb.OnChange = [&](TLineBreakComboBox*) { ++changes; };
  lb.SetLineBreak(lbLF);
  // Showing the item and the UpdateItems call both rebuild the list, and neither rebuild may look
  // like a choice by the user.
  lb.SetShowItemKeep(true);
  lb.UpdateItems();
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(changes, 0);
  lb.setFocus();
  // Home goes to the first item. The list starts with keep and system, so this picks keep, and the
  // Down key below moves on to system.
  QTest::keyClick(&lb, Qt::Key_Home);
  EXPECT_EQ(chosen, std::vector<int32_t>{lbKeep});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lb.LineBreak(), lbKeep);
  QTest::keyClick(&lb, Qt::Key_Down);
  EXPECT_EQ(lb.LineBreak(), lbSystem);
}

TEST_F(EncodingBoxes, UpdateItemsAfterALanguageSwitchRenamesAndKeepsThePosition) {
  TCodePageComboBox cp;
  cp.NameFunction = CodePageDisplayName;
  cp.SetShowItemAutoDetect(true);
  cp.SetCodePage(cpWindows1252);
  // Auto-detect takes index 0, so Windows-1252 moves from 6 to 7. The position must survive the
  // language switch.
  const int index = cp.currentIndex();
  EXPECT_EQ(cp.itemText(0).toStdString(), SprResText(258));
  SprResLoadLanguage(kLanguageGerman);
  cp.UpdateItems();
  EXPECT_EQ(cp.currentIndex(), index);
  EXPECT_EQ(cp.itemText(index).toStdString(), "WIN-1252 (" + SprResText(407) + ")");
  EXPECT_EQ(cp.itemText(0).toStdString(), SprResText(258));
  // Guards the comparison above: had the German texts not been loaded, both sides would be English
  // and it would pass without proving anything.
  EXPECT_NE(SprResText(407), "Western European");

  TLineBreakComboBox lb;
  lb.NameFunction = LineBreakDisplayName;
  lb.SetShowItemSystem(true);
  lb.UpdateItems();
  EXPECT_EQ(lb.itemText(0).toStdString(), SprResText(119));
}

// ---------------------------------------------------------------------------

TEST(FileFormatComboBox, ProfilesAndExtensions) {
  TFileFormatComboBox box;
  // Without a profile the box is an empty, editable field.
  EXPECT_EQ(box.count(), 0);
  EXPECT_TRUE(box.isEditable());
  box.SetProfile(ffpImgDefFromFile);
  EXPECT_EQ(box.count(), 3);
  EXPECT_FALSE(box.isEditable());
  EXPECT_EQ(box.Extension(), "JPG");
  // The extension is matched without regard to case, and Extension() returns the item's upper-case
  // form.
  box.SetExtension("png");
  EXPECT_EQ(box.currentText().toStdString(), "PNG - Portable Network Graphics");
  EXPECT_EQ(box.Extension(), "PNG");

  box.SetProfile(ffpImgAllNew);
  EXPECT_EQ(box.count(), 29);
  // Of the 29 formats at most 25 are shown at once; the rest need scrolling.
  EXPECT_EQ(box.maxVisibleItems(), 25);
  box.SetExtension("tiff");
  EXPECT_EQ(box.Extension(), "TIFF");
  box.SetExtension("jp");  // neither "JP" nor "JP ..." exists
  EXPECT_EQ(box.Extension(), "TIFF");

  box.SetProfile(ffpTextDefNew);
  EXPECT_TRUE(box.isEditable());
  EXPECT_EQ(box.Extension(), "TXT");
  // An editable box keeps an extension without an item exactly as given, here in lower case. "log"
  // has an item and therefore comes back as "LOG".
  box.SetExtension("csv");
  EXPECT_EQ(box.Extension(), "csv");
  box.SetExtension("log");
  EXPECT_EQ(box.Extension(), "LOG");

  // An index that selects no profile leaves both the profile and the chosen extension alone.
  box.SetProfileIndex(7);
  EXPECT_EQ(box.Profile(), ffpTextDefNew);
  EXPECT_EQ(box.Extension(), "LOG");
}

TEST(FileFormatComboBox, SetLanguageRebuildsAndTranslatesTheImageWord) {
  TFileFormatComboBox box;
  box.SetProfile(ffpImgDefNew);
  // Moves off the first item, so that the rebuild by SetLanguage visibly returns the selection to
  // 0, unlike UpdateItems in the encoding box.
  box.setCurrentIndex(2);
  box.SetLanguage(kLanguageGerman);
  EXPECT_EQ(box.itemText(0).toStdString(), "JPG - JPEG-Bild");
  EXPECT_EQ(box.itemText(2).toStdString(), "BMP - Bitmap");
  EXPECT_EQ(box.currentIndex(), 0);
  box.SetLanguage(kLanguageSpanish);
  // Spanish and French put the word before the format name. German puts it after a hyphen, and so
  // does Arabic, with the word left as "Image".
  EXPECT_EQ(box.itemText(0).toStdString(), "JPG - Imagen JPEG");
  box.SetLanguage(kLanguageFrench);
  EXPECT_EQ(box.itemText(0).toStdString(), "JPG - Image JPEG");
  box.SetLanguage(kLanguageArabic);
  EXPECT_EQ(box.itemText(0).toStdString(), "JPG - JPEG-Image");
}

TEST(FileFormatComboBox, TypingAnExtensionFiresOnChange) {
  TFileFormatComboBox box;
  box.SetProfile(ffpTextDefFromFile);
  int changes = 0;
  box.OnChange = [&](TFileFormatComboBox*) { ++changes; };
  box.SetExtension("csv");
  EXPECT_EQ(changes, 0);
  box.lineEdit()->selectAll();
  QTest::keyClicks(box.lineEdit(), "md");
  // Every typed letter counts as a change, first "m" and then "md", whereas SetExtension above
  // fired nothing.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(box.Extension(), "md");
}
