/*
 * Tests the settings container from its records up to its widgets: ids of tabs and controls, value
 * parsing, INI files, events, wheel handling, languages and action lists. Tabs and controls are
 * added first, BuildControls then creates the widgets, and the tests act on those or on the
 * records and compare both sides. Many tests share the two tabs that AddMainWindowTabs sets up,
 * and the callbacks append to vectors so that the number of reports can be checked as well as
 * their content. Captions come from a global text table, which has to be filled while a test reads
 * them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <filesystem>
#include <string>
#include <vector>

#include "components/common/KOBControlHelpers.h"
#include "components/controls/CodePageComboBox.h"
#include "components/controls/LineBreakComboBox.h"
#include "components/controls/PaddingButton.h"
#include "components/settings/SettingsContainerIDBox.h"
#include "components/settings/SettingsContainerSpr.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "textengine/ini/KOBDocINI.h"
#include "foundation/basic/OneLineText.h"
#include "foundation/platform/SafeFile.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// Fills the global text table for one language and empties it again at the end of the scope, so a
// test leaves no texts behind for the next one. Objects that look up captions belong inside its
// lifetime.
struct TextTableScope {
  explicit TextTableScope(TLanguageID ALanguage) {
    SprResProgramInit();
    SprResLoadLanguage(ALanguage);
  }
  ~TextTableScope() { SprResTexts.clear(); }
};

// One call of OnCustomTabValueChange as the tests record it; the callback's last argument, a
// double, is dropped.
struct TValueEvent {
  int32_t Id;
  std::string Text;
  int32_t Value;
};

// The main window's options panel: tabs "linebreaks" and "encoding".
void AddMainWindowTabs(TSettingsContainerSpr& SC) {
  // Control ids are given explicitly, except for the two descriptions, which take the next free
  // id: 1 and 2 are followed by description 3, and 4 to 6 by description 7. The tests below
  // address the controls by these numbers, so adding one in between shifts what they check.
  SC.AddTab(112, "linebreaks", 0, false, false, 0, 0, 0, false, false, false);
  SC.AddLineBreakComboBox(0, "import", 2, true, false, true, true, 180, 1, false);
  SC.AddLineBreakComboBox(0, "export", 3, false, true, true, true, 170, 2, true);
  // The number selects the overload that looks the text up in the table: 2 leads to text 837 and
  // the 3 further down to 838. The overload for a plain string stores -1 as its text number.
  SC.AddDescription(0, int64_t{2}, true);
  SC.AddTab(257, "encoding", 1, false, false, 0, 0, 0, false, false, false);
  SC.AddCodePageComboBox(1, "import", 2, true, false, 180, 4, false);
  SC.AddCodePageComboBox(1, "export", 3, false, true, 170, 5, true);
  SC.AddComboBox(1, "bom", 3, "keep", 272, 6, false, true, false);
  // Items name their box by id, so the box has to be added first. The second argument is the
  // stored value and the third the key written to the INI file, and "keep" with 3 matches the
  // default given to the box.
  SC.AddComboBoxItem(6, 3, "keep", 104);
  SC.AddComboBoxItem(6, 1, "yes", 158);
  SC.AddComboBoxItem(6, 2, "no", 159);
  SC.AddDescription(1, int64_t{3}, true);
}

// SetUp adds the records and the callbacks but builds no widgets. A test that needs them calls
// BuildControls itself, while tests of the records can do without.
class MainPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMainWindowTabs(SC);
    SC.OnCustomTabValueChange = [this](TSettingsContainer*, int32_t AId, const std::string& AText, int32_t AValue,
                                       double) { Events.push_back({AId, AText, AValue}); };
    SC.OnTabActivationChange = [this](TSettingsContainer*, int32_t ATab, bool AState) {
      Activations.push_back({ATab, AState});
    };
  }
  // Shows the panel AHeight high with both tabs open, so that it scrolls.
  QScrollArea* ShowScrolling(int AHeight) {
    SC.BuildControls();
    SC.resize(300, AHeight);
    SC.show();
    SC.SetTabOpen(0, true);
    SC.SetTabOpen(1, true);
    // Lets Qt lay out the freshly opened tabs. Until then the scroll bar's range may not cover
    // their height, and the callers depend on that range.
    QApplication::processEvents();
    return SC.findChild<QScrollArea*>();
  }
  // Declared before SC, so the texts are loaded before the container is constructed and cleared
  // after it has been destroyed.
  TextTableScope Texts{kLanguageEnglish};
  TSettingsContainerSpr SC;
  std::vector<TValueEvent> Events;
  std::vector<std::pair<int32_t, bool>> Activations;
};

// Returns the error text, or "no exception" when the action went through. Exceptions of another
// type are not caught and fail the test.
std::string Message(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ESettingsContainerError& e) {
    return e.what();
  }
  return "no exception";
}

}  // namespace

TEST(SettingsContainerIds, WrongTabAndControlIdsRaiseTheFixedTexts) {
  TSettingsContainer sc;
  // The third argument of AddTab demands a certain id: it must equal the number of tabs so far, or
  // be -1 to take the next one. Two tabs exist when id 5 is asked for, hence REQUIRED=2 in the
  // message below.
  EXPECT_EQ(sc.AddTab("A", "a", 0, false, false, 0, 0, 0, false, false, false), 0);
  EXPECT_EQ(Message([&] { sc.AddTab("B", "b", 0, false, false, 0, 0, 0, false, false, false); }),
            "SC-TAB-ID 0 INCORRECT - REQUIRED=1");
  EXPECT_EQ(sc.AddTab("B", "b", -1, false, false, 0, 0, 0, false, false, false), 1);
  EXPECT_EQ(Message([&] { sc.AddTab("C", "c", 5, false, false, 0, 0, 0, false, false, false); }),
            "SC-TAB-ID 5 INCORRECT - REQUIRED=2");
  EXPECT_EQ(sc.TabCount(), 2);

  EXPECT_EQ(sc.AddLineBreakComboBox(0, "import", 2, true, false, true, true, 180, 1, false), 1);
  // Asking for control id 1 in an empty container makes two records, of which record 0 only fills
  // the gap and is marked as not in use.
  ASSERT_EQ(sc.ControlCount(), 2);
  EXPECT_FALSE(sc.Control(0)->InUse);
  // Id 6 stretches the list to 7 records and leaves gaps at 2 to 5. A gap may be filled later, as
  // id 3 is below, but an id in use is refused and the count stays at 7.
  EXPECT_EQ(sc.AddCodePageComboBox(0, "x", 2, true, false, 180, 6, false), 6);
  EXPECT_EQ(sc.ControlCount(), 7);
  EXPECT_EQ(Message([&] { sc.AddCodePageComboBox(0, "bom", 2, true, false, 180, 6, false); }),
            "SC-CONTROL-ID 6 ALREADY IN USE - LEN=7 - INIKEY=bom");
  EXPECT_EQ(sc.ControlCount(), 7);
  EXPECT_EQ(sc.AddDescription(0, 5, false), 7);  // appended
  EXPECT_EQ(sc.AddDescription(0, 5, false), 8);
  EXPECT_EQ(sc.AddCodePageComboBox(0, "y", 2, true, false, 180, 3, false), 3);  // reused

  // Shapes the type table forbids are refused the same way.
  EXPECT_NE(Message([&] { sc.AddComboBoxItem(1, 1, "k", 1); }), "no exception");
  EXPECT_NE(Message([&] { sc.AddRadioButton(1, 1, "k", -1, "R", -1, false); }), "no exception");
  EXPECT_NE(Message([&] { sc.AddColumnDefinition(3, 1); }), "no exception");
  EXPECT_NE(Message([&] { sc.SetCurrentNesting(3); }), "no exception");
  // Reading with an id that does not exist answers false, where adding with a wrong id raises an
  // error.
  EXPECT_FALSE(sc.GetTabActive(-1));
}

// The sixth argument of AddTab sets the kind of tab: 1 makes a label tab, 0 one with a check box.
// A label tab has nothing to tick and is active from the start, so it is left out of the active
// count.
TEST(SettingsContainerIds, LabelTabIsActiveAndNotCounted) {
  TSettingsContainer sc;
  sc.AddTab("L", "l", -1, false, false, 1, 0, 0, false, false, false);
  sc.AddTab("C", "c", -1, false, false, 0, 0, 0, false, false, false);
  EXPECT_TRUE(sc.GetTabActive(0));
  EXPECT_EQ(sc.Tab(1)->TabType(), scTabTypeCheckBox);
  EXPECT_EQ(sc.TabActiveCount(), 0);
  sc.SetTabActive(1, true);
  EXPECT_EQ(sc.TabActiveCount(), 1);
}

TEST_F(MainPanel, RecordsOfTheMainWindow) {
  // Seven controls plus the unused record 0, since the ids start at 1.
  ASSERT_EQ(SC.ControlCount(), 8);
  EXPECT_FALSE(SC.Control(0)->InUse);
  // Indexed by control id; the first entry is only a filler for record 0, which the loop skips.
  const int32_t types[] = {0, 27, 27, 3, 26, 26, 18, 3};
  for (int32_t id = 1; id < 8; ++id) EXPECT_EQ(SC.Control(id)->ControlType, types[id]) << id;
  EXPECT_EQ(SC.Control(3)->CaptionSprId, 837);
  EXPECT_EQ(SC.Control(7)->CaptionSprId, 838);
  EXPECT_EQ(SC.Control(6)->Option, 1);
  // The list holds the four flags passed to AddLineBreakComboBox as 0 and 1 in their order: true,
  // false, true, true. For a code page box there are two flags.
  EXPECT_EQ(SC.Control(1)->List, (TIntArray{1, 0, 1, 1}));
  EXPECT_EQ(SC.Control(5)->List, (TIntArray{0, 1}));
  EXPECT_EQ(SC.Tab(0)->Caption(), "Line Breaks");
  EXPECT_EQ(SC.Tab(0)->CaptionSprId, 112);
  EXPECT_EQ(SC.AddDescription(0, std::string("text"), false), 8);
  EXPECT_EQ(SC.Control(8)->CaptionSprId, -1);
}

// An accepted name sets value and text and marks the control as modified, with the spelling
// adjusted: "auto" is stored as AUTO and 65001 as UTF-8. A refused one returns false and leaves
// the defaults, including the start text "2" that the boxes carry before any name is set.
TEST_F(MainPanel, SetControlValueTextReadsNamesAndRefusesUnknownOnes) {
  struct Case {
    int32_t Id;
    const char* In;
    bool Ok;
    int32_t Value;
    const char* Text;
  } cases[] = {
      {6, "keep", true, bomKeep, "keep"},
      {6, "yes", true, bomYes, "yes"},
      {6, "no", true, bomNo, "no"},
      {6, "maybe", false, bomKeep, "keep"},
      {1, "auto", true, lbAutoDetect, "AUTO"},
      {1, "keep", true, lbKeep, "KEEP"},
      {1, "LF", true, lbLF, "LF"},
      {1, "bogus", false, lbAutoDetect, "2"},
      {1, "77", false, lbAutoDetect, "2"},
      {4, "65001", true, cpUTF8, "UTF-8"},
      {4, "UTF-16LE", true, cpUTF16LE, "UTF-16LE"},
      {4, "nonsense", false, cpAutoDetect, "2"},
      {4, "4711", false, cpAutoDetect, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.In) + " on " + std::to_string(c.Id));
    // A fresh container for each row; in a shared one the result of an accepted row would hide
    // whether a refused row left the defaults alone.
    TSettingsContainerSpr sc;
    AddMainWindowTabs(sc);
    EXPECT_EQ(sc.SetControlValueText(c.Id, c.In, false), c.Ok);
    EXPECT_EQ(sc.GetControlValue(c.Id, -9), c.Value);
    EXPECT_EQ(sc.Control(c.Id)->Text, c.Text);
    EXPECT_EQ(sc.Control(c.Id)->Modified, c.Ok);
  }
  // An unknown control id gives false here, and the read below returns the fallback it was handed,
  // 7.
  EXPECT_FALSE(SC.SetControlValueText(99, "x", false));
  EXPECT_EQ(SC.GetControlValue(99, 7), 7);
}

TEST_F(MainPanel, IniFirstStartRoundTripAndBooleans) {
  SC.BuildControls();
  TDocINI ini;
  SC.SaveToINI(ini);
  // Tabs and controls are written in the order they were added, and the descriptions write no key.
  // Untouched boxes save their start text (2 or 3), while a chosen code page is saved by name, as
  // the UTF-16LE check shows.
  EXPECT_EQ(ini.GetText(),
            "[linebreaks]\r\nactive=0\r\nopen=0\r\nimport=2\r\nexport=3\r\n"
            "[encoding]\r\nactive=0\r\nopen=0\r\nimport=2\r\nexport=3\r\nbom=keep\r\n");

  SC.SetControlValueText(4, "UTF-16LE", true);
  SC.SetControlValueText(6, "no", true);
  SC.SetTabActive(1, true);
  TDocINI saved;
  SC.SaveToINI(saved);
  EXPECT_EQ(saved.ReadString("encoding", "import", ""), "UTF-16LE");

  TSettingsContainerSpr other;
  AddMainWindowTabs(other);
  other.BuildControls();
  other.LoadFromINI(saved);
  EXPECT_EQ(other.GetControlValue(4, 0), cpUTF16LE);
  EXPECT_EQ(other.GetControlValue(6, 0), 2);
  EXPECT_TRUE(other.GetTabActive(1));
  EXPECT_TRUE(other.Tab(1)->TabOpen());  // opened with its check box, saved open
  // Loading has to reach the widgets too: the casts read the code page and the key from the boxes
  // themselves, not from the records.
  EXPECT_EQ(static_cast<TCodePageComboBox*>(other.Control(4)->Control)->CodePage(), cpUTF16LE);
  EXPECT_EQ(static_cast<TSettingsContainerIDBox*>(other.Control(6)->Control)->SelectedStrId(), "no");

  // Only "1" is true; unknown names keep the previous values.
  TDocINI odd;
  // 1200 is the number of UTF-16LE, so the value stays the same while the stored text becomes the
  // number as read. Klingon and perhaps are unknown, which leaves control 5 at 3 and control 6 at
  // "no", and open=yes closes the tab.
  odd.LoadFromText("[encoding]\nactive=1\nopen=yes\nimport=1200\nexport=Klingon\nbom=perhaps\n");
  other.LoadFromINI(odd);
  EXPECT_FALSE(other.Tab(1)->TabOpen());
  EXPECT_EQ(other.GetControlValue(4, 0), cpUTF16LE);
  EXPECT_EQ(other.Control(4)->Text, "1200");
  EXPECT_EQ(other.GetControlValue(5, 0), 3);
  EXPECT_EQ(other.Control(5)->Text, "3");
  EXPECT_EQ(other.GetControlValue(6, 0), 2);
  EXPECT_EQ(other.Control(6)->Text, "no");
}

// The file says active=0, but a label tab ignores that key and does not write it either. Its open
// state is still read and saved like that of other tabs.
TEST(SettingsContainerIni, LabelTabStaysActiveAndWritesNoActiveKey) {
  TSettingsContainer sc;
  sc.AddTab("L", "lab", -1, false, false, 1, 0, 0, false, false, false);
  TDocINI ini;
  ini.LoadFromText("[lab]\nactive=0\nopen=1\n");
  sc.LoadFromINI(ini);
  EXPECT_TRUE(sc.GetTabActive(0));
  TDocINI out;
  sc.SaveToINI(out);
  std::string v;
  // TryReadString tells a missing key from one with an empty value, which ReadString with a
  // default could not do.
  EXPECT_FALSE(out.TryReadString("lab", "active", v));
  EXPECT_EQ(out.ReadString("lab", "open", ""), "1");
}

TEST(SettingsContainerIni, ParseListKeysOrdersDropsAndCompletes) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, false, false, 0, 0, 0, false, false, false);
  sc.AddControl(34, 0, -1, "", true, "order", 9, 0, "", false);
  EXPECT_EQ(sc.AddListItem(9, "a", -1, "A", 10), 10);
  sc.AddListItem(9, "b", -1, "B", 11);
  sc.AddListItem(9, "c", -1, "C", 12);
  struct Case {
    const char* Text;
    TIntArray Ids;
  } cases[] = {{"c|a", {12, 10, 11}}, {"a|x|a", {10, 11, 12}}, {"", {10, 11, 12}}, {"b|c|a", {11, 12, 10}}};
  // Known keys come first in the order of the text, unknown and repeated keys are dropped, and
  // items not mentioned follow in the order they were added. So "c|a" gives 12, 10 and then the
  // missing 11, and "a|x|a" gives 10, 11, 12.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TIntArray ids;
    sc.ParseListKeys(9, c.Text, ids);
    EXPECT_EQ(ids, c.Ids);
  }
  // The order is loaded and saved without BuildControls, so it is kept in the record and does not
  // depend on a widget.
  TDocINI ini;
  ini.LoadFromText("[t]\norder=c|b|a\n");
  sc.LoadFromINI(ini);
  TDocINI out;
  sc.SaveToINI(out);
  EXPECT_EQ(out.ReadString("t", "order", ""), "c|b|a");
}

TEST(SettingsContainerUi, EditTypingStoresTextAndValue) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  sc.AddControl(7, 0, -1, "Count", true, "n", 1, 5, "5", false);
  std::vector<TValueEvent> events;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t AId, const std::string& AText, int32_t AValue,
                                  double) { events.push_back({AId, AText, AValue}); };
  sc.BuildControls();
  auto* edit = qobject_cast<QLineEdit*>(sc.Control(1)->Control);
  ASSERT_TRUE(edit);
  EXPECT_EQ(qobject_cast<QLabel*>(sc.Control(1)->LabelControl)->text(), "Count");
  // The text is stored exactly as typed, while the value is set only if the whole text is a number
  // apart from blanks around it. "12a" gives neither 12 nor an error but the default 5, and the
  // empty text goes back to 5 as well, not to the 42 of the row before.
  struct Case {
    const char* Typed;
    const char* Text;
    int32_t Value;
  } cases[] = {{"12a", "12a", 5}, {" 42 ", " 42 ", 42}, {"", "", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    edit->clear();
    // edit->clear() may itself report a change, so the list is emptied after it and holds just
    // what the typing causes.
    events.clear();
    QTest::keyClicks(edit, c.Typed);
    EXPECT_EQ(sc.Control(1)->Text, c.Text);
    EXPECT_EQ(sc.GetControlValue(1, -1), c.Value);
    if (std::string(c.Typed).empty()) {
      EXPECT_TRUE(events.empty());  // clear() already reported the empty text
      EXPECT_EQ(sc.Control(1)->Text, "");
    } else {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back().Text, c.Text);
    }
  }
}

TEST(SettingsContainerUi, RadioSwitchReportsOnceWithTheGroup) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  sc.AddControl(15, 0, -1, "", true, "mode", 1, 1, "a", false);
  // Radio buttons belong to group 1 and carry a value and a key each. The group record keeps the
  // choice, so events and the INI file use the group's id and key, not those of a button.
  sc.AddRadioButton(1, 1, "a", -1, "A", 2, false);
  sc.AddRadioButton(1, 2, "b", -1, "B", 3, false);
  std::vector<TValueEvent> events;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t AId, const std::string& AText, int32_t AValue,
                                  double) { events.push_back({AId, AText, AValue}); };
  sc.BuildControls();
  sc.show();
  auto* a = qobject_cast<QRadioButton*>(sc.Control(2)->Control);
  auto* b = qobject_cast<QRadioButton*>(sc.Control(3)->Control);
  EXPECT_TRUE(a->isChecked());
  EXPECT_TRUE(events.empty());
  // Clicks near the left edge, where the indicator sits. A radio button reacts only on its
  // indicator and text, so the middle of a wide one could miss; the tab's check box is clicked the
  // same way further down.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
  // Two buttons change state, one on and one off, yet the group reports once.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Id, 1);
  EXPECT_EQ(events[0].Text, "b");
  EXPECT_EQ(events[0].Value, 2);
  EXPECT_EQ(sc.GetControlValue(1, 0), 2);
  TDocINI ini;
  sc.SaveToINI(ini);
  EXPECT_EQ(ini.ReadString("t", "mode", ""), "b");
  ini.WriteString("t", "mode", "a");
  sc.LoadFromINI(ini);
  EXPECT_TRUE(a->isChecked());
  EXPECT_EQ(sc.GetControlValue(1, 0), 1);
}

TEST_F(MainPanel, InactiveTabStoresSilentlyAndActivationReportsOnce) {
  SC.BuildControls();
  SC.show();
  auto* box = static_cast<TLineBreakComboBox*>(SC.Control(2)->Control);
  SC.SetTabOpen(0, true);
  box->activated(box->findText(box->itemText(1)));
  // Emitting activated stands for the user picking an entry. As the tab is not active the value is
  // stored but not reported.
  emit box->activated(1);
  EXPECT_EQ(SC.GetControlValue(2, 0), box->ItemValue(1));
  EXPECT_TRUE(Events.empty());

  // The tab's check box: one event, the tab opens; unchecking closes it.
  auto* check = qobject_cast<QCheckBox*>(SC.Tab(0)->CaptionControl);
  // The tab is closed first, so that finding it open after the click is the work of its check box.
  SC.SetTabOpen(0, false);
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
  ASSERT_EQ(Activations.size(), 1u);
  EXPECT_EQ(Activations[0], std::make_pair(0, true));
  EXPECT_TRUE(SC.Tab(0)->TabOpen());
  // The same signal as before, now with the tab active, leads to exactly one event.
  emit box->activated(0);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Id, 2);
  EXPECT_EQ(Events[0].Value, box->ItemValue(0));
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
  EXPECT_FALSE(SC.Tab(0)->TabOpen());

  // Loading and reset open tabs without an activation event; SetTabActive reports.
  Activations.clear();
  TDocINI ini;
  ini.LoadFromText("[encoding]\nactive=1\nopen=1\n");
  SC.LoadFromINI(ini);
  EXPECT_TRUE(SC.Tab(1)->TabOpen());
  SC.ResetToDefaults();
  EXPECT_FALSE(SC.Tab(1)->TabOpen());
  EXPECT_TRUE(Activations.empty());
  SC.SetTabActive(1, true);
  EXPECT_EQ(Activations.size(), 1u);
  // Setting the state a tab already has is no change, so the count stays at 1.
  SC.SetTabActive(1, true);
  EXPECT_EQ(Activations.size(), 1u);
}

// Delivers one notch of the wheel (down) at the pointer position AAt to the
// widget under it, AReceiver, as the window system would: QApplication offers
// it to the parents of a control that leaves it.
static void WheelDownAt(QWidget* AReceiver, QPoint AAt) {
  // A delta of -120 is one notch towards the user. The event carries the position both in the
  // receiver's coordinates and on the screen.
  QWheelEvent event(AReceiver->mapFromGlobal(QPointF(AAt)), QPointF(AAt), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent would mark it as sent by the program, which Qt never passes on.
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(AReceiver, &event);
}

// With the pointer at the middle of AControl.
static void WheelDown(QWidget* AControl) { WheelDownAt(AControl, AControl->mapToGlobal(AControl->rect().center())); }

// With both tabs open the panel scrolls: the wheel over a box without the
// focus scrolls the panel and leaves the box's value alone; with the focus
// the box takes it.
TEST_F(MainPanel, TheWheelOverABoxWithoutFocusScrollsThePanelNotTheValue) {
  QScrollArea* scroll = ShowScrolling(160);
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // These are the five boxes of the panel; ids 3 and 7 are descriptions.
  for (int32_t id : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(id);
    auto* box = qobject_cast<QComboBox*>(SC.Control(id)->Control);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->focusPolicy(), Qt::WheelFocus);
    scroll->ensureWidgetVisible(box);
    // Starting from the top, a scrolled panel shows as a bar value above 0.
    scroll->verticalScrollBar()->setValue(0);
    const int index = box->currentIndex();
    WheelDown(box);
    EXPECT_EQ(box->currentIndex(), index);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // The wheel must not give the box the focus either, or the next notch would go to the box and
    // change its value.
    EXPECT_FALSE(box->hasFocus());
  }
  auto* box = qobject_cast<QComboBox*>(SC.Control(5)->Control);
  box->setFocus();
  const int index = box->currentIndex();
  WheelDown(box);
  EXPECT_NE(box->currentIndex(), index);
}

// The encoding's "Save as" box has the focus, the pointer rests on its
// caption above it and the wheel scrolls the panel, which carries the box
// under the pointer: the box keeps its value and the panel goes on
// scrolling. Pointing at the box and turning the wheel changes it.
TEST_F(MainPanel, AFocusedBoxThatScrollsUnderAStillPointerKeepsItsValue) {
  // At this small height the box travels under the pointer while the panel scrolls from its
  // caption down to the end.
  QScrollArea* scroll = ShowScrolling(120);
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  auto* box = qobject_cast<QComboBox*>(SC.Control(5)->Control);
  QWidget* caption = SC.Control(5)->LabelControl;
  ASSERT_NE(box, nullptr);
  ASSERT_NE(caption, nullptr);
  scroll->ensureWidgetVisible(caption);
  box->setFocus();
  const int index = box->currentIndex();
  // Taken once in screen coordinates and then kept, so the pointer stands still while the content
  // moves below it.
  const QPoint pointer = caption->mapToGlobal(caption->rect().center());
  int overTheBox = 0;
  while (bar->value() < bar->maximum()) {
    // childAt returns the innermost widget at the point, which may be a part inside the box. That
    // is why the count below also accepts descendants of the box.
    QWidget* under = SC.childAt(SC.mapFromGlobal(pointer));
    ASSERT_NE(under, nullptr);
    if (under == box || box->isAncestorOf(under)) ++overTheBox;
    const int before = bar->value();
    WheelDownAt(under, pointer);
    // Each notch has to move the bar. If the box swallowed one, the loop would not get any
    // further, and the assertion ends the test instead of letting it run forever.
    ASSERT_GT(bar->value(), before);
  }
  // Proves that the box really passed under the pointer; otherwise the unchanged index would say
  // nothing.
  EXPECT_GT(overTheBox, 0);
  EXPECT_EQ(box->currentIndex(), index);
  EXPECT_TRUE(box->hasFocus());
  // The pointer moved onto the box: a gesture of its own.
  const QPoint onTheBox = box->mapToGlobal(QPoint(8, box->height() / 2));
  // The new position has to be further away than the slop distance, because a smaller move would
  // still belong to the scrolling gesture and the box would leave the wheel to the panel.
  ASSERT_GT((onTheBox - pointer).manhattanLength(), kWheelGestureSlop);
  WheelDownAt(box, onTheBox);
  EXPECT_NE(box->currentIndex(), index);
}

TEST(SettingsContainerUi, SectionCaptionsCountActiveTabs) {
  TSettingsContainer sc;
  // Tab 0 heads the section and the three tabs after it are counted. With tabs 1 and 3 active its
  // caption becomes "Changes (2)", and at zero the number disappears along with its brackets.
  sc.AddTab("Changes", "", -1, false, true, 2, 1, 1, false, false, false);
  for (int i = 0; i < 3; ++i) sc.AddTab("T" + std::to_string(i), "t" + std::to_string(i), -1, false, false, 2, 0, 0, false, false, false);
  sc.BuildControls();
  sc.SetTabActive(1, true);
  sc.SetTabActive(3, true);
  EXPECT_EQ(sc.Tab(0)->Caption(), "Changes (2)");
  EXPECT_EQ(sc.CountActiveTabsInSection(0), 2);
  sc.SetTabActive(1, false);
  sc.SetTabActive(3, false);
  EXPECT_EQ(sc.Tab(0)->Caption(), "Changes");
  sc.SetShowNumberOfCheckedTabs(false);
  sc.SetTabActive(1, true);
  EXPECT_EQ(sc.Tab(0)->Caption(), "Changes");

  // The menu item: with no active tab in a section the first click opens
  // nothing and checks it; the second closes all.
  QAction item;
  sc.SetTabActive(1, false);
  sc.SetMenuItem(&item);
  sc.CloseAllTabs();
  item.trigger();
  EXPECT_TRUE(item.isChecked());
  EXPECT_EQ(sc.CountOpenTabs(), 0);
  sc.SetShowNumberOfCheckedTabs(true);
  sc.SetTabActive(2, true);  // opens tab 2 with its check box
  // Activating tab 2 opened it, so everything is closed again to let the next trigger show what
  // the menu item opens. This time the section has an active tab, and its head opens.
  sc.CloseAllTabs();
  item.trigger();
  EXPECT_TRUE(sc.Tab(0)->TabOpen());
  EXPECT_TRUE(item.isChecked());
  item.trigger();
  EXPECT_EQ(sc.CountOpenTabs(), 0);
  EXPECT_FALSE(item.isChecked());
}

TEST(SettingsContainerUi, MemoRoundTripThroughTheDialogHook) {
  TSettingsContainer sc;
  sc.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  sc.AddControl(12, 0, -1, "Notes", true, "notes", 1, 0, "", false);
  std::vector<TValueEvent> events;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t AId, const std::string& AText, int32_t AValue,
                                  double) { events.push_back({AId, AText, AValue}); };
  std::string shown;
  // The hook gets the text as it stands after typing and answers at once through
  // SetControlTextFromDialog, so memo, record and event are up to date when MemoPlusClick returns.
  sc.OnShowMemoDialog = [&](int32_t AId, const std::string&, const std::string& AText, const std::string&, int32_t) {
    shown = AText;
    sc.SetControlTextFromDialog(AId, "line 1\nline 2");
  };
  sc.BuildControls();
  auto* memo = qobject_cast<QPlainTextEdit*>(sc.Control(1)->Control);
  QTest::keyClicks(memo, "ab");
  sc.MemoPlusClick(1);
  EXPECT_EQ(shown, "ab");
  EXPECT_EQ(memo->toPlainText(), "line 1\nline 2");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Text, "line 1\nline 2");
  TDocINI ini;
  sc.SaveToINI(ini);
  // A second container with the same records takes the file, so the two lines it shows can only
  // come from the INI entry.
  TSettingsContainer other;
  other.AddTab("T", "t", -1, true, true, 1, 0, 1, false, false, false);
  other.AddControl(12, 0, -1, "Notes", true, "notes", 1, 0, "", false);
  other.BuildControls();
  other.LoadFromINI(ini);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(other.Control(1)->Control)->toPlainText(), "line 1\nline 2");
}

TEST(SettingsContainerLanguage, GermanCaptionsAndDefaultTextFollowingTheLanguage) {
  TextTableScope texts(kLanguageEnglish);
  TSettingsContainerSpr sc;
  AddMainWindowTabs(sc);
  // A check box whose caption holds "&" and an edit whose default text is a text number.
  sc.AddTab(112, "extra", 2, true, true, 1, 0, 1, false, false, false);
  const int32_t check = sc.AddControl(13, 2, 104, "", true, "c", -1, 0, "0", false);
  const int32_t edit = sc.AddControl(7, 2, 204, "", true, "e", -1, 0, "", false);
  // The default is tied to a text number instead of a fixed string. It is filled in by SetLanguage
  // and changes with the language for as long as the user has not edited it.
  sc.Control(edit)->DefaultTextSprId = 158;
  int events = 0;
  sc.OnCustomTabValueChange = [&](TSettingsContainer*, int32_t AId, const std::string&, int32_t, double) {
    if (AId == edit) ++events;
  };
  sc.BuildControls();
  // Changes the table entry directly; the captions pick it up with the SetLanguage call that
  // follows.
  SprResTexts[104] = "Keep & go";
  sc.SetLanguage(kLanguageEnglish);
  // Qt takes a single & in a caption as a shortcut mark. Doubling it makes the character itself
  // appear.
  EXPECT_EQ(qobject_cast<QCheckBox*>(sc.Control(check)->Control)->text(), "Keep && go");
  auto* line = qobject_cast<QLineEdit*>(sc.Control(edit)->Control);
  EXPECT_EQ(line->text(), "Yes");
  EXPECT_EQ(events, 1);
  // Filling in the default is reported as a value change but does not count as an edit. If it did,
  // the text would no longer follow the next language.
  EXPECT_FALSE(sc.Control(edit)->Modified);

  // The table has to be loaded before SetLanguage, which reads the captions from it.
  SprResLoadLanguage(1);
  sc.SetLanguage(1);
  EXPECT_EQ(qobject_cast<QCheckBox*>(sc.Tab(0)->CaptionControl)->text().toStdString(), SprResText(112));
  EXPECT_EQ(qobject_cast<QLabel*>(sc.Control(4)->LabelControl)->text().toStdString(), SprResText(180) + ":");
  EXPECT_EQ(line->text().toStdString(), SprResText(158));
  // Makes sure that the two languages differ in this text; with equal texts the comparison above
  // would pass without any switch.
  EXPECT_NE(SprResText(158), "Yes");
  EXPECT_EQ(events, 2);
  EXPECT_EQ(qobject_cast<QPushButton*>(sc.Tab(0)->RightControl)->text().toStdString(), SprResText(24));
  auto* bom = static_cast<TSettingsContainerIDBox*>(sc.Control(6)->Control);
  EXPECT_EQ(bom->itemText(0).toStdString(), SprResText(104));

  // A modified text stays; reset brings the language's default back.
  QTest::keyClicks(line, "x");
  sc.SetLanguage(1);
  EXPECT_EQ(line->text().toStdString(), SprResText(158) + "x");
  sc.ResetToDefaults();
  EXPECT_EQ(line->text().toStdString(), SprResText(158));
}

namespace {

// "new" and "edit" open the action-list editor modally: closes it once it shows.
void CloseEditorWhenShown() {
  // The timer has to be set before the call that opens the editor, because that call does not
  // return while the editor is open. It fires once the editor's own event loop runs, and closes
  // the window there.
  QTimer::singleShot(0, [] {
    if (QWidget* editor = QApplication::activeModalWidget()) editor->close();
  });
}

}  // namespace

TEST(SettingsContainerActionLists, NewExistingDeleteAndFailedWrite) {
  TextTableScope texts(kLanguageEnglish);
  TempDir dir;
  dir.File("lists/one.kal", "");
  TSettingsContainerSpr sc;
  // Set before BuildControls, so the folder name "lists" leads into the temporary folder and the
  // box starts with the file found there, shown without its extension.
  sc.ActionListBaseFolder = dir.Path().string();
  sc.AddTab(112, "t", -1, true, true, 1, 0, 1, false, false, false);
  const int32_t id = sc.AddActionListChooser(0, "list", "", "lists", "kal", 0, -1);
  sc.BuildControls();
  sc.SetLanguage(kLanguageEnglish);
  const auto& w = sc.ActionListWrappers()[0];
  EXPECT_EQ(w.ComboBox->count(), 1);
  EXPECT_EQ(w.ComboBox->itemText(0), "one");
  EXPECT_EQ(w.ButtonNew->text().toStdString(), SprResText(624) + "...");

  std::vector<std::string> errors;
  sc.ShowError = [&](const std::string& AMessage) { errors.push_back(AMessage); };
  std::string answer = "two";
  // Stands in for the name prompt. It captures answer by reference, so the test changes the next
  // reply just by assigning to it.
  sc.AskActionListName = [&](std::string& AName) {
    AName = answer;
    return true;
  };
  CloseEditorWhenShown();
  // Button 1 makes a new list and button 3 deletes the selected one. A new list is written to
  // disk, added to the box and selected.
  sc.ActionListButtonClick(id, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "lists/two.kal"));
  EXPECT_EQ(w.ComboBox->count(), 2);
  EXPECT_EQ(sc.Control(id)->Text, "two");

  answer = "one";
  sc.ActionListButtonClick(id, 1);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 finds the text only at the very start, so this checks the beginning of
  // the message and leaves the rest open.
  EXPECT_EQ(errors[0].rfind(SprResText(130), 0), 0u);
  EXPECT_EQ(w.ComboBox->count(), 2);

  // A name that would lead out of the list folder is turned down with a fixed message.
  answer = "../escape";
  sc.ActionListButtonClick(id, 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], SprResText(120));

  w.ComboBox->setCurrentText("two");
  sc.ActionListButtonClick(id, 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "lists/two.kal"));
  EXPECT_EQ(w.ComboBox->count(), 1);
  w.ComboBox->setCurrentText("one");
  sc.ActionListButtonClick(id, 3);
  EXPECT_EQ(w.ComboBox->count(), 0);
  // With the last list gone the box and the delete button are hidden and the button for a new list
  // stays. isHidden reads the widget's own flag and works although no window is shown.
  EXPECT_TRUE(w.ComboBox->isHidden());
  EXPECT_TRUE(w.ButtonDelete->isHidden());
  EXPECT_FALSE(w.ButtonNew->isHidden());

  // The folder path is a file: the write fails and nothing is added.
  TSettingsContainerSpr broken;
  // A regular file stands where the list folder should be, so blocked/x.kal cannot be written. The
  // box must stay empty, since an entry without a file could not be opened later.
  dir.File("blocked", "a file");
  broken.ActionListBaseFolder = dir.Path().string();
  broken.AddTab(112, "t", -1, true, true, 1, 0, 1, false, false, false);
  const int32_t bid = broken.AddActionListChooser(0, "list", "", "blocked", "kal", 0, -1);
  broken.BuildControls();
  std::vector<std::string> errs;
  broken.ShowError = [&](const std::string& AMessage) { errs.push_back(AMessage); };
  broken.AskActionListName = [](std::string& AName) {
    AName = "x";
    return true;
  };
  broken.ActionListButtonClick(bid, 1);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].rfind(SprResText(135), 0), 0u);
  EXPECT_EQ(broken.ActionListWrappers()[0].ComboBox->count(), 0);
}

// Action lists in a folder reached through another user's link are neither
// made nor removed; the message names the link.
TEST(SettingsContainerActionLists, ListsBehindAnotherUsersLinkAreNeitherMadeNorRemoved) {
  TextTableScope texts(kLanguageEnglish);
  TForeignLinkTree tree(0);
  // Giving a link to another user takes root rights, so without them the test is skipped, not
  // failed.
  if (!tree.Given) GTEST_SKIP() << "another user's link needs root";
  const std::string kept = tree.dir.File("target/one.kal", "");
  TSettingsContainerSpr sc;
  sc.ActionListBaseFolder = tree.dir / "share";
  sc.AddTab(112, "t", -1, true, true, 1, 0, 1, false, false, false);
  const int32_t id = sc.AddActionListChooser(0, "list", "", "L", "kal", 0, -1);
  sc.BuildControls();
  std::vector<std::string> errors;
  sc.ShowError = [&](const std::string& AMessage) { errors.push_back(AMessage); };
  sc.AskActionListName = [](std::string& AName) {
    AName = "two";
    return true;
  };
  // Both messages are built from three lines: a fixed text, the path of the list and this reason,
  // which names the link and not the folder behind it.
  const std::string reason = SprResRefusedLinkText({tree.dir / "share/L", TSafeWriteRefusal::LinkOwner});
  sc.ActionListButtonClick(id, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], SprResText(135) + "\n" + PathForMessage(tree.dir / "share/L/two.kal") + "\n" + reason);
  // Looks in the real folder behind the link, where a list would have landed if the link had been
  // followed.
  EXPECT_FALSE(std::filesystem::exists(tree.dir / "target/two.kal"));

  QComboBox* box = sc.ActionListWrappers()[0].ComboBox;
  // Added by hand so that the deletion has a selected entry, whether or not the box was filled
  // through the link.
  box->addItem("one");
  box->setCurrentText("one");
  sc.ActionListButtonClick(id, 3);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], SprResText(140) + "\n" + PathForMessage(tree.dir / "share/L/one.kal") + "\n" + reason);
  EXPECT_TRUE(std::filesystem::exists(kept));
}
