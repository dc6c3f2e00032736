#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "components/common/KOBScreenFit.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/settings/SettingsContainerSpr.h"
#include "texts/SprConsts.h"
#include "texts/SprResGlobal.h"

namespace {

// Runs AAction on the modal dialog as soon as it is shown.
void WhenShown(std::function<void(QDialog&)> AAction) {
  QTimer::singleShot(0, [AAction] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    AAction(*dialog);
  });
}

void Press(QDialog& ADialog, Qt::Key AKey) {
  QWidget* target = ADialog.focusWidget() ? ADialog.focusWidget() : &ADialog;
  QTest::keyClick(target, AKey);
}

// The dialog's text as it reads: without the invisible break opportunities
// that a run too wide for the screen gets.
QString ShownText(QDialog& ADialog) {
  const auto* label = ADialog.findChild<QLabel*>("text");
  return label ? QString(label->text()).remove(QChar(kDisplayBreak)) : QString();
}

std::vector<QPushButton*> Buttons(QDialog& ADialog) {
  auto buttons = ADialog.findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* A, QPushButton* B) { return A->x() < B->x(); });
  return {buttons.begin(), buttons.end()};
}

}  // namespace

TEST(InputDialogs, CancelledInputIsNulAndConfirmedEmptyIsEmpty) {
  std::string result = "x";
  WhenShown([](QDialog& ADialog) { Press(ADialog, Qt::Key_Escape); });
  ShowInputEditDialog("Name", "Profile name:", "OK", "Cancel", "default", false, result);
  EXPECT_EQ(result, kInputCancelled);
  EXPECT_EQ(result.size(), 1u);

  WhenShown([](QDialog& ADialog) {
    auto* edit = ADialog.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "default");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->displayText(), "*******");
    edit->clear();
    Press(ADialog, Qt::Key_Return);
  });
  ShowInputEditDialog("Name", "Profile name:", "OK", "Cancel", "default", true, result);
  EXPECT_EQ(result, "");

  WhenShown([](QDialog& ADialog) {
    QTest::keyClicks(ADialog.findChild<QLineEdit*>(), "abc");
    ADialog.close();
  });
  ShowInputEditDialog("Name", "Profile name:", "OK", "Cancel", "", false, result);
  EXPECT_EQ(result, kInputCancelled);
}

TEST(InputDialogs, OnlyOkAtTheRightEdgeWithoutCancelCaption) {
  std::string result;
  WhenShown([](QDialog& ADialog) {
    const auto buttons = Buttons(ADialog);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->geometry().right(), ADialog.width() - 14 - 1);
    EXPECT_GE(buttons[0]->width(), 85);
    buttons[0]->click();
  });
  ShowInputEditDialog("Name", "Text", "OK", "", "v", false, result);
  EXPECT_EQ(result, "v");
}

TEST(InputDialogs, ListSelectsTheFirstItemWhateverTheDefault) {
  std::string result;
  WhenShown([](QDialog& ADialog) {
    auto* list = ADialog.findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(list->currentIndex(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    Buttons(ADialog)[0]->click();
  });
  ShowInputListDialog("Load", "Profile:", "OK", "Cancel", "three", {"one", "two", "three"}, result);
  EXPECT_EQ(result, "two");
}

// An item may be a file's name that is no UTF-8 (a profile): the list
// shows it with a replacement sign, and the answer is its own bytes, also
// where two names show alike.
TEST(InputDialogs, ListGivesTheChosenItemsOwnBytes) {
  std::string result;
  WhenShown([](QDialog& ADialog) {
    QTest::keyClick(ADialog.findChild<QComboBox*>(), Qt::Key_Down);
    Buttons(ADialog)[0]->click();
  });
  ShowInputListDialog("Load", "Profile:", "OK", "Cancel", "", {"p\xe9", "p\xff"}, result);
  EXPECT_EQ(result, "p\xff");
}

TEST(InputDialogs, MemoDialogReturnsTheMemoText) {
  std::string result;
  WhenShown([](QDialog& ADialog) {
    auto* memo = ADialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    memo->appendPlainText("line 2");
    Buttons(ADialog)[0]->click();
  });
  ShowInputMemoDialog("Edit", "Text:", "OK", "Cancel", "line 1", result);
  EXPECT_EQ(result, "line 1\nline 2");
}

TEST(QuestionDialogs, EnterAnswersYesAndEscapeTheLastCancelButton) {
  struct TCase {
    Qt::Key Key;
    bool ThreeButtons;
    int32_t Answer;
  };
  const TCase cases[] = {{Qt::Key_Return, true, 6}, {Qt::Key_Escape, true, 3}, {Qt::Key_Escape, false, 7},
                         {Qt::Key_Return, false, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Key) * 10 + c.ThreeButtons);
    WhenShown([c](QDialog& ADialog) {
      EXPECT_EQ(Buttons(ADialog).size(), c.ThreeButtons ? 3u : 2u);
      Press(ADialog, c.Key);
    });
    if (c.ThreeButtons)
      EXPECT_EQ(ShowYesNoCancelDialog("Convert", "Only the selected files?", "Yes", "No", "Cancel", true), c.Answer);
    else
      EXPECT_EQ(ShowYesNoDialog("Delete", "Delete?", "Yes", "No", false), c.Answer == 6);
  }
  WhenShown([](QDialog& ADialog) { Buttons(ADialog)[1]->click(); });
  EXPECT_EQ(ShowYesNoCancelDialog("Convert", "Q", "Yes", "No", "Cancel", false), 7);
}

TEST(QuestionDialogs, LongLinesAreWrappedAtEightyCharacters) {
  WhenShown([](QDialog& ADialog) {
    const QStringList lines = ShownText(ADialog).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 80);
    EXPECT_EQ(lines[1].size(), 80);
    EXPECT_EQ(lines[2].size(), 40);
    Press(ADialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowYesNoDialog("Q", std::string(200, 'w'), "Yes", "No", true));
}

TEST(ShowString, ShortTextsAsMessageLongOnesInAMemo) {
  WhenShown([](QDialog& ADialog) {
    EXPECT_EQ(ADialog.windowTitle(), "String");
    EXPECT_EQ(ADialog.findChild<QPlainTextEdit*>(), nullptr);
    EXPECT_EQ(ShownText(ADialog), "\"" + QString(399, 'a') + "\"");
    EXPECT_EQ(Buttons(ADialog).at(0)->text(), "OK");
    Press(ADialog, Qt::Key_Return);
  });
  ShowString(std::string(399, 'a'));

  WhenShown([](QDialog& ADialog) {
    auto* memo = ADialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QString(400, 'a'));
    const auto buttons = Buttons(ADialog);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), "");
    EXPECT_FALSE(buttons[0]->icon().isNull());
    buttons[0]->click();
  });
  ShowString(std::string(400, 'a'));
}

namespace {

// A desktop theme's style: standard dialog buttons (message boxes, Qt's
// input dialog) come with icons, as the offscreen one gives none.
class TButtonIconsStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                QStyleHintReturn* AReturn) const override {
    if (AHint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
  }
};

// The Arabic texts and that style for one test.
struct TArabicWithButtonIcons {
  TArabicWithButtonIcons() : StyleName(QApplication::style()->name()) {
    SprResLoadLanguage(kLanguageArabic);
    QApplication::setStyle(new TButtonIconsStyle);
  }
  ~TArabicWithButtonIcons() {
    QApplication::setStyle(StyleName);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    SprResTexts.clear();
  }
  const QString StyleName;
};

QString Text(int32_t AID) { return QString::fromStdString(SprResText(AID)); }

}  // namespace

// Right to left, the platform style runs a button's text into its edge
// when an icon sits beside it: every message box, question and input dialog
// then shows its captioned buttons as text alone. A button without a
// caption keeps its icon, or it would be blank.
TEST(InputDialogs, RightToLeftButtonsShowTheirTextWithoutIcon) {
  const TArabicWithButtonIcons scope;
  struct TCase {
    const char* What;
    std::function<void()> Open;
    QStringList Texts;  // the buttons in reading order
  };
  const TCase cases[] = {
      {"message", [] { ShowMessageDialog("خطأ", "فشل الحفظ", SprResText(157)); }, {Text(157)}},
      {"text as a message", [] { ShowText("نص", "قصير", 100); }, {Text(157)}},
      {"text in a memo", [] { ShowString(std::string(400, 'a')); }, {QString()}},
      {"question with glyphs", [] { ShowYesNoDialog("سؤال", "حذف؟", "نعم", "لا", true); },
       {QString::fromUtf8("نعم"), QString::fromUtf8("لا")}},
      {"input", [] { std::string r; ShowInputEditDialog("اسم", "الاسم:", SprResText(157), SprResText(165), "", false, r); },
       {Text(157), Text(165)}},
      {"message box", [] { ShowMessageBox(TMessageKind::Error, "خطأ", "فشل الحفظ"); }, {Text(157)}},
      {"name of a new action list",
       [] {
         std::string name;
         TSettingsContainerSpr().AskActionListName(name);
       },
       {Text(157), Text(165)}},
  };
  ASSERT_FALSE(Text(157).isEmpty());
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    // Dialogs take the application's direction, as the language switch sets it.
    QGuiApplication::setLayoutDirection(direction);
    const bool rightToLeft = direction == Qt::RightToLeft;
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (rightToLeft ? ", right to left" : ", left to right"));
      WhenShown([&c, rightToLeft](QDialog& ADialog) {
        EXPECT_EQ(ADialog.isRightToLeft(), rightToLeft);
        auto buttons = Buttons(ADialog);
        if (rightToLeft) std::reverse(buttons.begin(), buttons.end());
        QStringList texts;
        for (QPushButton* button : buttons) texts << button->text();
        EXPECT_EQ(texts, c.Texts);
        for (QPushButton* button : buttons)
          EXPECT_EQ(button->icon().isNull(), rightToLeft && !button->text().isEmpty()) << button->text().toStdString();
        ADialog.reject();
      });
      c.Open();
    }
  }
}

namespace {

// A path without a space, at least AWidth pixels wide in the dialogs' font.
std::string PathWiderThan(int AWidth) {
  const QFontMetrics metrics(QApplication::font());
  std::string path = "/home/user";
  while (metrics.horizontalAdvance(QString::fromStdString(path)) <= AWidth) path += "/WindowsDocumentsArchive2019";
  return path + "/notes.txt";
}

std::string ManyLines(int ACount) {
  std::string text;
  for (int n = 1; n <= ACount; ++n) text += "Line " + std::to_string(n) + " of the message\r\n";
  return text;
}

}  // namespace

// A message, question or input dialog keeps inside the free area of its
// screen, its buttons on it: a path wider than the screen wraps (breaking
// inside its names), a text taller than the screen scrolls, and a dialog
// over a window in the screen's corner is moved onto the screen. The text
// reads as it was given, in either reading direction.
TEST(InputDialogs, EveryDialogFitsTheScreenWithItsButtons) {
  const std::string wide = PathWiderThan(3000);
  const std::string tall = ManyLines(120);
  struct TCase {
    const char* What;
    std::string Text;
    std::function<void(const std::string&)> Open;
  };
  const auto message = [](const std::string& AText) { ShowMessageDialog("Search", AText, "OK"); };
  const auto box = [](const std::string& AText) { ShowMessageBox(TMessageKind::Error, "Search", AText); };
  const auto question = [](const std::string& AText) { ShowYesNoCancelDialog("Q", AText, "Yes", "No", "Cancel", true); };
  const auto input = [](const std::string& AText) {
    std::string result;
    ShowInputEditDialog("Name", AText, "OK", "Cancel", "", false, result);
  };
  const auto list = [wide](const std::string& AText) {
    std::string result;
    ShowInputListDialog("Load", AText, "OK", "Cancel", "", {"one", wide}, result);
  };
  const auto memo = [](const std::string& AText) {
    std::string result;
    ShowInputMemoDialog("Edit", AText, "OK", "Cancel", "memo", result);
  };
  const TCase cases[] = {
      {"message, wide", "Not searched: " + wide, message},   {"message, tall", tall, message},
      {"message box, wide", wide, box},                      {"message box, tall", tall, box},
      {"question, wide", wide, question},                    {"question, tall", tall, question},
      {"input, wide", wide + ":", input},                    {"input, tall", tall, input},
      {"list, wide item", "Profile:", list},                 {"memo, tall", tall, memo},
  };
  // A window hanging over the screen's bottom right corner, as the dialogs'
  // anchor.
  QWidget owner;
  owner.setGeometry(600, 450, 500, 400);
  owner.show();
  QApplication::setActiveWindow(&owner);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  const QRect screen = owner.screen()->availableGeometry();
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QGuiApplication::setLayoutDirection(direction);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (direction == Qt::RightToLeft ? ", right to left" : ""));
      bool shown = false;
      WhenShown([&](QDialog& ADialog) {
        shown = true;
        EXPECT_TRUE(screen.contains(ADialog.frameGeometry())) << ADialog.frameGeometry().width() << "x"
                                                              << ADialog.frameGeometry().height();
        const auto buttons = Buttons(ADialog);
        ASSERT_FALSE(buttons.empty());
        for (QPushButton* button : buttons) {
          EXPECT_TRUE(button->isVisible());
          EXPECT_TRUE(ADialog.rect().contains(QRect(button->mapTo(&ADialog, QPoint()), button->size())));
        }
        // None of the text is cut off: what the view does not show, it
        // scrolls to.
        if (auto* view = ADialog.findChild<QScrollArea*>("textView")) {
          QWidget* label = view->widget();
          EXPECT_GE(label->height(), label->heightForWidth(label->width()));
          if (label->height() > view->viewport()->height()) {
            EXPECT_TRUE(view->verticalScrollBar()->isVisible());
            EXPECT_EQ(view->verticalScrollBar()->maximum(), label->height() - view->viewport()->height());
          }
        }
        // The text reads whole: only invisible break opportunities added.
        const QString text = ShownText(ADialog);
        for (const QString& line : QString::fromStdString(c.Text).replace("\r\n", "\n").split('\n'))
          EXPECT_TRUE(text.contains(line.left(70))) << line.toStdString();
        ADialog.reject();
      });
      c.Open(c.Text);
      EXPECT_TRUE(shown);
    }
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
