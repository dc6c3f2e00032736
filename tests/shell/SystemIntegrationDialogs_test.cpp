/*
 * Drives the association and autostart dialogs with simulated mouse clicks inside the fixture's
 * temporary XDG tree, then checks captions, visible buttons, recorded messages and the files left
 * on disk. A modal dialog blocks the call that opens it, so its answer is queued on a zero-delay
 * timer beforehand and runs in the dialog's own event loop. The fixture's messages list grows
 * through a test, so the expected sizes count from the start or from the last clear. The last test
 * swaps the recorded tools for the real ones and asks xdg-mime for a second opinion.
 */
#include "shell/KOBSystemIntegrationDialogsSpr.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "components/labels/ColumnLabel.h"
#include "tests/shell/SystemIntegrationFixture.h"

namespace fs = std::filesystem;

namespace {

// Presses the button captioned ACaption of the next modal dialog.
void AnswerNextDialog(const QString& ACaption, bool* AAsked) {
  // Call this before the click that opens the dialog: the timer fires only once an event loop
  // runs. The lambda copies the pointer AAsked, not the flag, so the caller's bool must outlive
  // the click.
  QTimer::singleShot(0, [=] {
    auto* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    *AAsked = true;
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == ACaption) {
        QTest::mouseClick(b, Qt::LeftButton);
        // Falling out of the loop means that no button carries the caption, so a match has to
        // return here.
        return;
      }
    ADD_FAILURE() << "no button " << ACaption.toStdString();
  });
}

using DialogsTest = SystemIntegrationTest;

}  // namespace

TEST_F(DialogsTest, AssociationRowsShowTheirStateAndButtons) {
  // Prepares QVO as taken: the package maps *.qvo to application/x-vantrelother, the list in etc
  // makes editor.desktop its default, and that entry's Exec supplies the /opt/editor shown in the
  // third row.
  tmp.File("usr/applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=E\nExec=/opt/editor %U\n");
  tmp.File("etc/mimeapps.list", "[Default Applications]\napplication/x-vantrelother=editor.desktop\n");
  tmp.File("data/mime/packages/vantrelother.xml",
           "<mime-info><mime-type type=\"application/x-vantrelother\"><glob pattern=\"*.qvo\"/></mime-type></mime-info>");
  // Registers before the dialog is built, so that the second row starts out as associated.
  ASSERT_TRUE(RegisterFileAssociation("qva", "Vantrel Assoc", exe, "", "%1", true));
  TSystemIntegrationFileAssociationsDialog d("Vantrel", {{"qvs", "Settings"}, {"qva", "Assoc"}, {"qvo", "Other"}},
                                             exe);
  d.show();
  ASSERT_EQ(d.Rows().size(), 3u);
  const auto& rows = d.Rows();
  EXPECT_EQ(rows[0].StatusLabel->Caption(), "File Extension:\tQVS\r\nStatus: \t\\b\\c9B0000 Not associated");
  EXPECT_EQ(rows[1].StatusLabel->Caption(), "File Extension:\tQVA\r\nStatus: \t\\b\\c007500 Associated");
  EXPECT_EQ(rows[2].StatusLabel->Caption(),
            "File Extension:\tQVO\r\nStatus: \t\\b\\c9B0000 Associated with another program\r\n \t/opt/editor");
  // A row held by another program offers Associate just as a free one does; Delete shows for an
  // association of this program.
  EXPECT_TRUE(rows[0].AssociateButton->isVisible());
  EXPECT_FALSE(rows[0].DeleteButton->isVisible());
  EXPECT_FALSE(rows[1].AssociateButton->isVisible());
  EXPECT_TRUE(rows[1].DeleteButton->isVisible());
  EXPECT_TRUE(rows[2].AssociateButton->isVisible());
  EXPECT_EQ(rows[0].AssociateButton->text(), "Associate");
  EXPECT_EQ(rows[1].DeleteButton->text(), "Delete Association");
  EXPECT_EQ(d.bt_close->text(), "Close");
  EXPECT_EQ(d.focusWidget(), d.bt_close);

  // "No" to taking over from another program writes nothing.
  const std::string before = ReadBytes(tmp / "config/mimeapps.list");
  bool asked = false;
  AnswerNextDialog("No", &asked);
  QTest::mouseClick(rows[2].AssociateButton, Qt::LeftButton);
  EXPECT_TRUE(asked);
  // Registering qva has already written this file, so the comparison works on real content.
  EXPECT_EQ(ReadBytes(tmp / "config/mimeapps.list"), before);
  EXPECT_TRUE(messages.empty());

  // Associating and releasing a row.
  QTest::mouseClick(rows[0].AssociateButton, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Information|The file extension QVS has been associated with this program successfully.|info");
  EXPECT_FALSE(rows[0].AssociateButton->isVisible());
  // The file name joins program and row description in lower case without the blank: "Vantrel" and
  // "Settings" give vantrelsettings.
  EXPECT_TRUE(fs::exists(Data("applications/vantrelsettings.desktop")));
  QTest::mouseClick(rows[0].DeleteButton, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Information|The association has been deleted successfully.|info");
  EXPECT_TRUE(rows[0].AssociateButton->isVisible());

  // "Yes" takes over.
  AnswerNextDialog("Yes", &asked);
  QTest::mouseClick(rows[2].AssociateButton, Qt::LeftButton);
  // The user's new default outranks the one in etc/mimeapps.list that was set up above.
  EXPECT_EQ(GetFileAssociationCommand("qvo"), exe);
  EXPECT_TRUE(rows[2].DeleteButton->isVisible());
}

TEST_F(DialogsTest, EmptyAssociationListKeepsTheDialogClosable) {
  TSystemIntegrationFileAssociationsDialog d("Vantrel", {}, exe);
  d.show();
  EXPECT_TRUE(d.bt_close->isVisible());
  QTest::mouseClick(d.bt_close, Qt::LeftButton);
  // A QDialog's result starts as Rejected, so Accepted shows that the click really ended the
  // dialog.
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(DialogsTest, AutostartOptionsFollowTheMaskAndTheStoredEntry) {
  tmp.File("config/autostart/MyProg.desktop", "[Desktop Entry]\nType=Application\nName=MyProg\nExec=" + exe + " -tray\n");
  {
    // The mask decides which options exist: 7 is 4+2+1 and includes the tray button, while 3 is
    // 2+1 and leaves it out.
    TSystemIntegrationAutostartDialog d("My Prog", false, 7, exe);
    ASSERT_NE(d.rb_autostart_tray, nullptr);
    EXPECT_TRUE(d.rb_autostart_tray->isChecked());
    EXPECT_EQ(d.rb_autostart_tray->text(), "Auto Start as Tray Icon");
    EXPECT_TRUE(d.rb_currentuser->isChecked());
    EXPECT_EQ(d.GetSelectedOption(), siAutoStartTray);
  }
  {
    TSystemIntegrationAutostartDialog d("My Prog", false, 3, exe);
    // The stored entry still says -tray, but its button does not exist. Nothing is checked then,
    // and the selection falls back to siAutoStartOff.
    EXPECT_EQ(d.rb_autostart_tray, nullptr);
    EXPECT_FALSE(d.rb_autostart_off->isChecked());
    EXPECT_FALSE(d.rb_autostart_normal->isChecked());
    EXPECT_EQ(d.GetSelectedOption(), siAutoStartOff);
  }
}

TEST_F(DialogsTest, AutostartSaveWritesAndReportsAllUsersNeedsRoot) {
  // All users without root: the message, nothing written, the dialog open.
  {
    TSystemIntegrationAutostartDialog d("My Prog", false, 7, exe);
    d.show();
    d.rb_autostart_normal->setChecked(true);
    d.rb_allusers->setChecked(true);
    // The fixture's override of 0 makes this a user without admin rights, even when the tests run
    // as root.
    QTest::mouseClick(d.bt_save, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(SprResText(686)), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp / "etc/autostart"));
  }
  messages.clear();
  // ShowAutostartDialog returns only after the dialog closes, so the choice and the click on Save
  // are queued first.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<TSystemIntegrationAutostartDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->rb_autostart_normal->setChecked(true);
    QTest::mouseClick(d->bt_save, Qt::LeftButton);
  });
  ShowAutostartDialog("My Prog", exe, 7, false);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Information|" + SprResText(680) + "|info");
  std::string params;
  EXPECT_TRUE(GetAutostartEntry("MyProg", exe, false, params));
  // A removal that fails shows the error text.
  messages.clear();
  // This makes MyProg.desktop a folder with content, which a plain delete refuses. Saving Off for
  // the current user fails on it too, so the all-users entry is part of the removal.
  tmp.File("etc/autostart/MyProg.desktop/keep", "x");
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<TSystemIntegrationAutostartDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->rb_autostart_off->setChecked(true);
    QTest::mouseClick(d->bt_save, Qt::LeftButton);
  });
  ShowAutostartDialog("My Prog", exe, 7, false);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error|" + SprResText(681) + "|error");
}

// The desktop's own lookup agrees: with the real database tools, xdg-mime
// names our entry after registering and no longer after unregistering.
TEST_F(DialogsTest, XdgMimeSeesTheAssociationComeAndGo) {
  // A shell that cannot be started also gives a non-zero result, so that case skips as well.
  if (QProcess::execute("sh", {"-c", "command -v xdg-mime && command -v update-mime-database"}) != 0)
    GTEST_SKIP() << "xdg-utils or shared-mime-info missing";
  // Replaces the fixture's recorder: the tools really run here and toolResult has no effect.
  SystemIntegrationRunTool = [](const std::string& p, const std::vector<std::string>& a) {
    QStringList args;
    for (const auto& s : a) args << QString::fromStdString(s);
    // The check above does not ask for update-desktop-database, so its failure is tolerated; it is
    // still run first.
    return QProcess::execute(QString::fromStdString(p), args) == 0 || p == "update-desktop-database";
  };
  const auto query = [this] {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(tmp / "config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(tmp / "data"));
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(tmp / "etc"));
    env.insert("XDG_DATA_DIRS", QString::fromStdString(tmp / "usr"));
    // xdg-mime chooses a desktop's own helper by these variables. Without them it falls back to
    // its generic lookup in the folders set above.
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("KDE_FULL_SESSION");
    env.remove("GNOME_DESKTOP_SESSION_ID");
    p.setProcessEnvironment(env);
    p.start("xdg-mime", {"query", "default", "application/x-vantrelsettings"});
    p.waitForFinished(-1);  // however busy the machine
    return p.readAllStandardOutput().trimmed().toStdString();
  };
  TSystemIntegrationFileAssociationsDialog d("Vantrel", {{"qvs", "Settings"}}, exe);
  d.show();
  QTest::mouseClick(d.Rows()[0].AssociateButton, Qt::LeftButton);
  // Only the real update-mime-database writes this cache; the recorder would leave no file.
  EXPECT_TRUE(fs::exists(Data("mime/mime.cache")));
  EXPECT_EQ(query(), "vantrelsettings.desktop");
  QTest::mouseClick(d.Rows()[0].DeleteButton, Qt::LeftButton);
  EXPECT_EQ(query(), "");
  EXPECT_EQ(messages.size(), 2u);
}
