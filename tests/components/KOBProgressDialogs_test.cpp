/*
 * Drives real progress windows and reads what they show by looking up child widgets by object
 * name. Setters on a progress object store a value and refresh the window only when 200 clock
 * units have passed since the last refresh; the clock is a number in the fixture that tests
 * advance by hand. AskOverwrite() blocks in an event loop of its own, so a test creates a
 * WhenAsked first, and its timer answers from inside that loop. Progress objects are children of
 * the widget passed to them, which deletes them at the end of the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "components/common/KOBScreenFit.h"
#include "components/storage/KOBProgressDialogs.h"
#include "components/storage/KOBProgressDialogsSpr.h"
#include "tests/components/ComponentTestUtil.h"
#include "texts/SprResGlobal.h"

namespace {

// A progress object on an owner window, with a clock the test moves.
class Progress : public ::testing::Test {
 protected:
  // Far narrower than the 700 pixels expected of the progress window, so that width can't have
  // been taken over from the owner.
  Progress() { owner.resize(300, 200); }

  template <class T>
  T* Fixture(T* AObject) {
    // The lambda reads the member at each call, so a later "now += 200" takes effect at once. It
    // holds a pointer to the fixture, which the object must not outlive.
    AObject->SetClock([this] { return now; });
    return AObject;
  }
  TFileProcessProgressObj* Process(int32_t ACount, bool ATarget = true) {
    return Fixture(new TFileProcessProgressObj(&owner, ACount, ATarget));
  }

  // The text as read, without the marks that isolate a direction and the
  // invisible break opportunities of an over-long name.
  static QString Text(TBaseProgressDialogObj* AObject, const char* AName) {
    // A missing label gives a text such as "<no statusValue>", so a comparison fails with the name
    // in its message instead of crashing on a null pointer.
    auto* label = AObject->Window()->findChild<QLabel*>(AName);
    return label ? label->text().remove(QChar(0x2066)).remove(QChar(0x2069)).remove(QChar(kDisplayBreak))
                 : QString("<no %1>").arg(AName);
  }
  static QPushButton* Button(TBaseProgressDialogObj* AObject, const char* AName) {
    return AObject->Window()->findChild<QPushButton*>(AName);
  }

  QWidget owner;
  // No real time is involved: the tests decide when a refresh is due by adding to this.
  int64_t now = 1000;
};

// Runs AAction once the question is on screen (inside exec()); the timer
// goes with the object, so nothing is left queued for later tests.
class WhenAsked {
 public:
  WhenAsked(TBaseProgressDialogObj* AObject, std::function<void(QDialog*)> AAction) {
    // An interval of 0 fires on every pass of the event loop. Passes that come before the question
    // is visible return early and leave the timer running.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this, AObject, AAction] {
      // Looked up on each tick, because AskOverwrite() may be the call that builds the window.
      QDialog* window = AObject->Window();
      if (!window || !window->isVisible()) return;
      auto* question = window->findChild<QWidget*>("question");
      if (!question || !question->isVisible()) return;
      // Stopped before the action runs, so that events handled during the action can't start it a
      // second time.
      timer.stop();
      ran = true;
      AAction(window);
    });
    timer.start();
  }
  QTimer timer;
  // Tells an answer given on screen from one that was remembered without asking.
  bool ran = false;
};

// The table is global: a test that loads it empties it again.
struct TextTableScope {
  explicit TextTableScope(TLanguageID ALanguage) { SprResLoadLanguage(ALanguage); }
  // Runs also when a failed ASSERT leaves the test early, and takes single entries changed by the
  // test with it.
  ~TextTableScope() { SprResTexts.clear(); }
};

}  // namespace

TEST_F(Progress, ValueChangesWithinTheIntervalRefreshOnce) {
  TFileProcessProgressObj* progress = Process(3);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  EXPECT_EQ(Text(progress, "statusValue"), "1 / 3");
  // The first refresh was at 1000. At 1199 the second file is stored but not shown; at 1200 the
  // third call refreshes, and the row jumps from "1 / 3" to "3 / 3".
  now += 199;
  progress->SetCurrentAndTargetFile("/in/b.txt", "/out/b.txt");
  EXPECT_EQ(Text(progress, "statusValue"), "1 / 3");
  EXPECT_EQ(Text(progress, "currentFileValue"), "/in/a.txt");
  // The object counts on while the window still shows the older number.
  EXPECT_EQ(progress->CurrentFileNumber(), 2);
  now += 1;
  progress->SetCurrentAndTargetFile("/in/c.txt", "/out/c.txt");
  EXPECT_EQ(Text(progress, "statusValue"), "3 / 3");
  EXPECT_EQ(Text(progress, "targetFileValue"), "/out/c.txt");
}

// Right to left the count still reads "1 / 3", not "3 / 1".
TEST_F(Progress, TheCountReadsInOrderRightToLeft) {
  owner.setLayoutDirection(Qt::RightToLeft);
  TFileProcessProgressObj* progress = Process(3);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  auto* label = progress->Window()->findChild<QLabel*>("statusValue");
  // If the label ran left to right, the comparison at the end would hold without proving anything.
  ASSERT_EQ(label->layoutDirection(), Qt::RightToLeft);
  // Taken from the label directly, because Text() would strip the very marks that keep the count
  // in order.
  const QString text = label->text();
  QTextLayout layout(text, label->font());
  QTextOption option;
  // The layout knows nothing of the label, so the direction has to be set again here.
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(500);
  layout.endLayout();
  // Cursor positions inside the count: after "1" before after "/".
  EXPECT_LT(line.cursorToX(text.indexOf('1') + 1), line.cursorToX(text.indexOf('/') + 1));
}

TEST_F(Progress, TheFirstValueShowsAtOnceWhateverTheClockReads) {
  // At 0 a simple comparison with a last refresh of 0 would find no time passed and hold the first
  // value back.
  now = 0;
  TFileProcessProgressObj* progress = Process(2);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  EXPECT_EQ(Text(progress, "statusValue"), "1 / 2");
}

TEST_F(Progress, SecondFileOfThreeShowsTwoOfThreeWithTheBarAtTwo) {
  TFileProcessProgressObj* progress = Process(3);
  progress->Show();
  for (const char* file : {"/in/a.txt", "/in/b.txt"}) {
    progress->SetCurrentAndTargetFile(file, "/out/x.txt");
    // Moves a whole interval on, so the second file is refreshed as well and the bar follows it.
    now += 200;
  }
  EXPECT_EQ(Text(progress, "statusValue"), "2 / 3");
  auto* bar = progress->Window()->findChild<QProgressBar*>("progress");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->value(), 2);
}

TEST_F(Progress, CountZeroHasNoBarAndShowsTheNumberAlone) {
  // A count of 0 stands for an unknown total, which leaves nothing to scale a bar by.
  TFileProcessProgressObj* progress = Process(0, false);
  progress->Show();
  progress->SetCurrentFile("/in/a.txt");
  EXPECT_EQ(progress->Window()->findChild<QProgressBar*>(), nullptr);
  EXPECT_EQ(Text(progress, "statusValue"), "1");
  // Without a target row the file row is the current file, not the source.
  EXPECT_EQ(Text(progress, "currentFileCaption"), "Current File:");
  EXPECT_EQ(progress->Window()->findChild<QLabel*>("targetFileValue"), nullptr);
}

TEST_F(Progress, ValuesSetBeforeTheWindowExistsShowWhenItIsBuilt) {
  TFileProcessProgressObj* progress = Process(4);
  const std::string target = "/out/" + std::string(40, 'n') + ".txt";  // fits a 700-pixel window
  progress->SetCurrentAndTargetFile("/in/a.txt", target);
  // Without a window there is nothing to write to, and the call must not create one. The values
  // stay in the object until Show() builds the rows.
  progress->RefreshGUI();
  EXPECT_EQ(progress->Window(), nullptr);
  progress->Show();
  EXPECT_EQ(Text(progress, "statusValue"), "1 / 4");
  EXPECT_EQ(Text(progress, "currentFileCaption"), "Source File:");
  EXPECT_EQ(Text(progress, "currentFileValue"), "/in/a.txt");
  EXPECT_EQ(Text(progress, "targetFileValue").toStdString(), target);
}

TEST_F(Progress, SearchShowsLastFoundAndCountsWithoutTotal) {
  auto* search = Fixture(new TFileSearchProgressObj(&owner));
  // With this off the setters only store, however much time has passed.
  search->AutoRefreshGUIOnValueChange = false;
  search->Show();
  search->SetCurrentFolder("/data/texts");
  search->SetSearchedFiles(12);
  search->SetSearchedFolders(3);
  search->SetCurrentFile("/data/texts/a.txt");
  // Each call counts as one more find, so the number shown later is 2 with the second file as the
  // last one.
  search->SetCurrentFile("/data/texts/b.txt");
  EXPECT_EQ(Text(search, "statusValue"), "0");  // nothing refreshed yet
  // The clock hasn't moved since Show(), so showing the window does not start the interval.
  search->RefreshGUI();
  EXPECT_EQ(Text(search, "statusCaption"), "Found:");
  EXPECT_EQ(Text(search, "statusValue"), "2");
  EXPECT_EQ(Text(search, "currentFileCaption"), "Last found:");
  EXPECT_EQ(Text(search, "currentFileValue"), "/data/texts/b.txt");
  EXPECT_EQ(Text(search, "currentFolderValue"), "/data/texts");
  EXPECT_EQ(Text(search, "searchedFilesValue"), "12");
  EXPECT_EQ(Text(search, "searchedFoldersValue"), "3");
  EXPECT_EQ(search->Window()->findChild<QProgressBar*>(), nullptr);
}

TEST_F(Progress, WindowIsModalToItsOwnersWindowAndDoesNotBlock) {
  // A child widget, not a window: the progress object belongs to it, but the dialog has to attach
  // to the top-level window around it.
  QWidget inner(&owner);
  auto* progress = new TFileProcessProgressObj(&inner, 1, true);
  EXPECT_EQ(progress->parent(), &inner);
  progress->Show();  // returns at once
  QDialog* window = progress->Window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->parentWidget(), &owner);
  EXPECT_EQ(window->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_GE(window->width(), 700);
}

TEST_F(Progress, AnOwnerThatHearsItsOwnCloseGetsAWindowThatDoesNotBlockIt) {
  TFileProcessProgressObj* progress = Process(1);
  // Set before Show(), since Qt does not apply a new modality to a window that is already visible.
  progress->ModalToOwner = false;
  progress->Show();
  EXPECT_EQ(progress->Window()->windowModality(), Qt::NonModal);
  EXPECT_EQ(progress->Window()->parentWidget(), &owner);
}

// Counts the times a window is hidden.
class HideCounter : public QObject {
 public:
  explicit HideCounter(QWidget* AWindow) { AWindow->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Hide) ++Hides;
    // False passes the event on, so watching the window does not change how it behaves.
    return false;
  }
  int Hides = 0;
};

// The question is asked in the progress window that the run showed: the
// window is never hidden and mapped again (which a window manager may leave
// unmapped), it is the active window, and the keyboard answers it.
TEST_F(Progress, TheQuestionAfterShowStaysOnScreenAndAnswersReturnAndEscape) {
  for (bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal to its owner" : "not modal");
    // The owner is shown as well here, because the test looks at which window is active.
    owner.show();
    TFileProcessProgressObj* progress = Process(3);
    progress->ModalToOwner = modal;
    progress->Show();
    progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
    HideCounter hides(progress->Window());
    // Filled in while the question is up and checked after it; once it is answered, the focus may
    // be elsewhere.
    bool active = false, focusOnYes = false;
    WhenAsked viaReturn(progress, [&](QDialog* AWindow) {
      active = QApplication::activeWindow() == AWindow;
      focusOnYes = AWindow->focusWidget() == Button(progress, "yes");
      QTest::keyClick(AWindow, Qt::Key_Return);
    });
    EXPECT_TRUE(progress->AskOverwrite());
    EXPECT_TRUE(viaReturn.ran);
    EXPECT_TRUE(active);
    EXPECT_TRUE(focusOnYes);
    progress->SetCurrentAndTargetFile("/in/b.txt", "/out/b.txt");
    // The first helper has already stopped its timer, so it can't answer this question.
    WhenAsked viaEscape(progress, [](QDialog* AWindow) { QTest::keyClick(AWindow, Qt::Key_Escape); });
    EXPECT_FALSE(progress->AskOverwrite());
    EXPECT_TRUE(viaEscape.ran);
    EXPECT_FALSE(progress->Canceled);
    EXPECT_TRUE(progress->Window()->isVisible());
    EXPECT_EQ(hides.Hides, 0);
    // Deleted by hand so that the next round starts without an older progress window on the same
    // owner. The hide count is read before this, as tearing down a visible window may hide it.
    delete progress;
    owner.hide();
  }
}

TEST_F(Progress, CancelFromTheCallerEndsAQuestionAsCancel) {
  TFileProcessProgressObj* progress = Process(2);
  progress->ModalToOwner = false;
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  // Called from inside the question's own event loop, so it has to end that loop as well as set
  // Canceled; otherwise AskOverwrite() would not return.
  WhenAsked cancel(progress, [&](QDialog*) { progress->Cancel(); });
  EXPECT_FALSE(progress->AskOverwrite());
  EXPECT_TRUE(cancel.ran);
  EXPECT_TRUE(progress->Canceled);
}

TEST_F(Progress, CancelAndClosingTheWindowBothCancelTheLoop) {
  for (bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "closed" : "Cancel clicked");
    TFileProcessProgressObj* progress = Process(2);
    progress->Show();
    // Outside a question Escape cancels the run, whereas in a question it answers No.
    if (closeWindow) QTest::keyClick(progress->Window(), Qt::Key_Escape);
    else QTest::mouseClick(Button(progress, "cancel"), Qt::LeftButton);
    EXPECT_TRUE(progress->Canceled);
    // The loop stops after its current file; the window stays until then.
    EXPECT_TRUE(progress->Window()->isVisible());
  }
}

// Counts the paints of a widget.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* AWidget) { AWidget->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* AEvent) override {
    // Paints arrive later than the update() that asks for them, so the count tells whether the
    // event loop was allowed to deliver them.
    if (AEvent->type() == QEvent::Paint) ++Count;
    return false;
  }
};

// Between two refreshes a click on Cancel, or a close of the window, that
// waits is taken at once by TakeInput, which neither shows the values again
// nor runs the timers nor repaints (all wait for the next refresh);
// RefreshGUI takes it only when its interval has passed.
TEST_F(Progress, TakeInputHearsACancelBetweenRefreshesWithoutShowingTheValues) {
  for (bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "closed" : "Cancel clicked");
    TFileProcessProgressObj* progress = Process(3);
    progress->Show();
    progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
    // Only 10 units after the first refresh, so the second file is stored and the window keeps
    // showing the first.
    now += 10;
    progress->SetCurrentAndTargetFile("/in/b.txt", "/out/b.txt");
    // Both kinds of input are queued, not delivered, so Canceled stays false until a call takes
    // them from the queue.
    if (closeWindow)
      QCoreApplication::postEvent(progress->Window(), new QCloseEvent);
    else
      QMetaObject::invokeMethod(
          progress, [progress] { Button(progress, "cancel")->click(); }, Qt::QueuedConnection);
    bool timerRan = false;
    QTimer timer;  // a timer of its own: a single shot of 0 ms is posted
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&timerRan] { timerRan = true; });
    timer.start();
    // The interval hasn't passed, so this returns without handling events and the queued cancel
    // stays where it is.
    progress->RefreshGUI();
    EXPECT_FALSE(progress->Canceled);
    auto* bar = progress->Window()->findChild<QProgressBar*>("progress");
    ASSERT_NE(bar, nullptr);
    const PaintCount paints(bar);
    // Asks for a repaint that is still pending when TakeInput() runs; a count of 0 afterwards
    // shows that it was held back.
    bar->update();
    progress->TakeInput();
    EXPECT_TRUE(progress->Canceled);
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(paints.Count, 0);
    EXPECT_EQ(Text(progress, "statusValue"), "1 / 3");
    EXPECT_EQ(Text(progress, "currentFileValue"), "/in/a.txt");
    // Now a refresh is due: the timer runs, the bar paints, and the number stored 200 units ago
    // appears.
    now += 200;
    progress->RefreshGUI();
    EXPECT_TRUE(timerRan);
    EXPECT_GT(paints.Count, 0);
    EXPECT_EQ(Text(progress, "statusValue"), "2 / 3");
  }
}

TEST_F(Progress, LongPathsAreShortenedInTheirFolderPart) {
  TFileProcessProgressObj* progress = Process(1);
  progress->Show();
  // 300 letters are wider than the row, so the cut has to fall inside this folder name while both
  // the start of the path and the file name stay.
  const std::string folder = "/home/user/" + std::string(300, 'f') + "/";
  progress->SetCurrentAndTargetFile(folder + "report.txt", "/out/report.txt");
  auto* value = progress->Window()->findChild<QLabel*>("currentFileValue");
  EXPECT_TRUE(value->text().endsWith("/report.txt"));
  EXPECT_TRUE(value->text().startsWith("/home"));
  EXPECT_TRUE(value->text().contains(QChar(0x2026)));
  // The text leaves at least 15 pixels of the label free.
  EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width() - 15);
  EXPECT_LT(progress->Window()->width(), 1000);  // the window did not grow
}

// A target name longer than the window is wide (a name has no spaces to
// wrap at) wraps inside the question; the window keeps its width.
TEST_F(Progress, ALongTargetNameWrapsInTheQuestionAndTheWindowKeepsItsWidth) {
  TFileProcessProgressObj* progress = Process(1);
  progress->Show();
  const int width = progress->Window()->width();
  const std::string name = std::string(240, 'W') + ".txt";
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/" + name);
  QString description;
  int asked = 0;
  WhenAsked no(progress, [&](QDialog* AWindow) {
    // Text() removes the invisible break marks, otherwise the name would not be found in one
    // piece.
    description = Text(progress, "questionDesc");
    // Measured while the question is up, since a window that grew might shrink again afterwards.
    asked = AWindow->width();
    QTest::mouseClick(Button(progress, "no"), Qt::LeftButton);
  });
  EXPECT_FALSE(progress->AskOverwrite());
  EXPECT_TRUE(description.contains(QString::fromStdString(name))) << description.toStdString();
  EXPECT_EQ(asked, width);
}

// A name that would break a line or turn it round stands on one line, in
// its own order, in the path rows and in the question.
TEST_F(Progress, ANameThatWouldBreakOrTurnALineStaysOneLine) {
  TFileProcessProgressObj* progress = Process(1);
  progress->Show();
  // A line feed, then U+202E, which makes the text after it run right to left, so "txt.exe" would
  // be displayed reversed.
  const std::string name = "x\n\xE2\x80\xAEtxt.exe";
  progress->SetCurrentAndTargetFile("/in/" + name, "/out/" + name);
  // The line feed is shown as a return arrow and U+202E as the six characters of its escape, so
  // the reader sees that they are there.
  const QString shown = QString::fromUtf8("x\u21B5\\u202etxt.exe");
  EXPECT_TRUE(Text(progress, "currentFileValue").endsWith(shown)) << Text(progress, "currentFileValue").toStdString();
  QString description;
  WhenAsked no(progress, [&](QDialog*) {
    description = Text(progress, "questionDesc");
    QTest::mouseClick(Button(progress, "no"), Qt::LeftButton);
  });
  EXPECT_FALSE(progress->AskOverwrite());
  EXPECT_TRUE(description.contains(shown)) << description.toStdString();
  EXPECT_FALSE(description.contains(QChar(0x202E)));
}

TEST_F(Progress, YesWithTheBoxCheckedIsRemembered) {
  TFileProcessProgressObj* progress = Process(2);
  progress->Show();
  // The question names only the last folder, "docs", not the whole target path.
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/docs/a.txt");
  QString description;
  WhenAsked yes(progress, [&](QDialog* AWindow) {
    // Read in here because the question is taken down before AskOverwrite() returns.
    description = Text(progress, "questionDesc");
    EXPECT_EQ(AWindow->windowTitle(), "File already exists");
    EXPECT_EQ(Text(progress, "header"), "File already exists");
    EXPECT_TRUE(Button(progress, "yes")->isVisible());
    EXPECT_FALSE(Button(progress, "yesToAll")->isVisible());
    AWindow->findChild<QCheckBox*>("remember")->setChecked(true);
    QTest::mouseClick(Button(progress, "yes"), Qt::LeftButton);
  });
  EXPECT_TRUE(progress->AskOverwrite());
  EXPECT_TRUE(yes.ran);
  EXPECT_EQ(description,
            "A file named \"a.txt\" already exists in the folder \"docs\". To replace it with the changed "
            "file, click \"Yes\". Overwritten files cannot be restored.");
  // The question is undone and the progress window back, not modal.
  EXPECT_TRUE(progress->Window()->isVisible());
  EXPECT_FALSE(progress->Window()->findChild<QLabel*>("questionDesc")->isVisible());
  EXPECT_FALSE(Button(progress, "yes")->isVisible());
  EXPECT_EQ(progress->Window()->windowTitle(), "Caption");

  // Must not run. It clicks the opposite answer, so if the question did come up, the test would
  // fail instead of waiting for a click.
  WhenAsked notAgain(progress, [&](QDialog*) { QTest::mouseClick(Button(progress, "no"), Qt::LeftButton); });
  EXPECT_TRUE(progress->AskOverwrite());
  EXPECT_FALSE(notAgain.ran);
}

TEST_F(Progress, NoWithoutTheBoxAsksAgainAndNoWithItIsRemembered) {
  TFileProcessProgressObj* progress = Process(2);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  // The first round leaves the box unchecked. The question coming up again in the second round
  // proves that this No was not kept.
  for (bool remember : {false, true}) {
    WhenAsked no(progress, [&](QDialog* AWindow) {
      AWindow->findChild<QCheckBox*>("remember")->setChecked(remember);
      QTest::mouseClick(Button(progress, "no"), Qt::LeftButton);
    });
    EXPECT_FALSE(progress->AskOverwrite());
    EXPECT_TRUE(no.ran);
  }
  WhenAsked notAgain(progress, [&](QDialog*) { QTest::mouseClick(Button(progress, "yes"), Qt::LeftButton); });
  EXPECT_FALSE(progress->AskOverwrite());
  EXPECT_FALSE(notAgain.ran);
  // A No, remembered or not, skips a file and does not end the run.
  EXPECT_FALSE(progress->Canceled);
}

TEST_F(Progress, CancelInTheQuestionCancelsAndLeavesTheWindowHidden) {
  TFileProcessProgressObj* progress = Process(2);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  WhenAsked cancel(progress, [&](QDialog*) { QTest::mouseClick(Button(progress, "cancel"), Qt::LeftButton); });
  EXPECT_FALSE(progress->AskOverwrite());
  // The return value is false for No as well, so a caller has to look at Canceled to tell the two
  // apart.
  EXPECT_TRUE(progress->Canceled);
  EXPECT_FALSE(progress->Window()->isVisible());
}

TEST_F(Progress, EscapeInTheQuestionAnswersNoWithoutCancelOrMemory) {
  TFileProcessProgressObj* progress = Process(2);
  progress->Show();
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  WhenAsked escape(progress, [](QDialog* AWindow) { QTest::keyClick(AWindow, Qt::Key_Escape); });
  EXPECT_FALSE(progress->AskOverwrite());
  EXPECT_TRUE(escape.ran);
  EXPECT_FALSE(progress->Canceled);
  EXPECT_TRUE(progress->Window()->isVisible());
  // The question comes up again and takes a Yes, so the earlier Escape left no answer behind.
  WhenAsked yes(progress, [&](QDialog*) { QTest::mouseClick(Button(progress, "yes"), Qt::LeftButton); });
  EXPECT_TRUE(progress->AskOverwrite());
  EXPECT_TRUE(yes.ran);
}

TEST_F(Progress, ACallersDescriptionWithoutPlaceholdersStaysAsWritten) {
  TFileProcessProgressObj* progress = Process(1);
  progress->StrQuestionDesc = "Overwrite? <b>bold</b> & more";
  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/a.txt");
  QString description;
  // No window exists yet when this helper starts; its timer passes over the null pointer until one
  // is built.
  WhenAsked no(progress, [&](QDialog*) {
    description = Text(progress, "questionDesc");
    QTest::mouseClick(Button(progress, "no"), Qt::LeftButton);
  });
  EXPECT_FALSE(progress->AskOverwrite());  // builds the window itself
  EXPECT_EQ(description, "Overwrite? <b>bold</b> & more");
  auto* label = progress->Window()->findChild<QLabel*>("questionDesc");
  // As rich text the label would swallow the tags and show the word in bold.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(Progress, SprTakesItsCaptionsFromTheTable) {
  SprResTexts.clear();  // an earlier test of this program may have left a table loaded
  {
    // On the stack, although it has a parent: its destructor takes it out of the owner's children,
    // so it isn't deleted twice.
    TFileProcessProgressObjSpr before(&owner, 1, true);  // no table loaded: English defaults
    EXPECT_EQ(before.StrCaption, "Caption");
    EXPECT_EQ(before.StrYesToAll, "Yes to all");
  }
  TextTableScope table(kLanguageEnglish);
  // Changed after the table is loaded and before the object is built, because the captions are
  // taken over in the constructor.
  SprResTexts[158] = "Y&es";  // a mnemonic sign in a translation
  auto* progress = Fixture(new TFileProcessProgressObjSpr(&owner, 2, true));
  EXPECT_EQ(progress->StrCaption, "Processing Files");
  EXPECT_EQ(progress->StrStatus, "Status:");
  EXPECT_EQ(progress->StrCurrentFile, "Current File:");
  EXPECT_EQ(progress->StrYesToAll, "Yes to All");
  EXPECT_EQ(progress->StrNoToAll, "No to All");
  EXPECT_EQ(progress->StrRememberDecisionForFurtherConflicts, "Remember decision for further conflicts");
  progress->Show();
  EXPECT_EQ(Text(progress, "header"), "Processing Files");
  // There is a target row, so the row is labelled as the source although StrCurrentFile holds
  // "Current File:".
  EXPECT_EQ(Text(progress, "currentFileCaption"), "Source File:");
  EXPECT_EQ(Text(progress, "targetFileCaption"), "Target File:");
  EXPECT_EQ(Button(progress, "cancel")->text(), "Cancel");
  // Qt reads a single '&' in a button text as the mark of a shortcut and a doubled one as the sign
  // itself, so the table's text has to be escaped on its way to the button.
  EXPECT_EQ(Button(progress, "yes")->text(), "Y&&es");

  progress->SetCurrentAndTargetFile("/in/a.txt", "/out/docs/a.txt");
  QString description, header;
  WhenAsked yes(progress, [&](QDialog*) {
    description = Text(progress, "questionDesc");
    header = Text(progress, "questionHeader");
    QTest::mouseClick(Button(progress, "yes"), Qt::LeftButton);
  });
  EXPECT_TRUE(progress->AskOverwrite());
  EXPECT_EQ(header, "Do you want to overwrite this file?");
  // The table's wording has a place for the file name but none for the folder, so "docs" does not
  // appear.
  EXPECT_EQ(description, "This file already exists:\na.txt");
}
