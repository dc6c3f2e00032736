/*
 * Tests desktop integration from the bottom up: first the quoting and parsing of Exec values and
 * the byte-preserving edits of key files, then file associations, autostart entries and the admin
 * check built on top of them. The later tests use the fixture, which points the XDG lookup at a
 * temporary tree and records tool calls and messages instead of running or showing them. They seed
 * files under config and data for the user and under etc and usr for the system, make a call, and
 * compare the result with the bytes on disk. Failures come from the fixture's toolResult, from the
 * SafeFile write hook or from entries that cannot be deleted.
 */
#include "shell/KOBSystemIntegration.h"

#include <sys/stat.h>

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/platform/SafeFile.h"
#include "shell/KOBAppIcon.h"
#include "tests/common/ForeignLinks.h"
#include "tests/shell/SystemIntegrationFixture.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;


// ---- Exec values

TEST(ExecValue, ProgramPathsAreQuotedEscapedAndParsedBack) {
  struct Case {
    std::string path, line;  // line: the value as it stands in the file
  };
  // Two layers of escaping add up here. For a"b, quoting puts one backslash before the quote, and
  // the key-file layer doubles it, so two stand in the file. A single backslash becomes two and
  // then four. A percent sign is doubled but needs no quotes, and neither does a UTF-8 letter such
  // as ü, whereas a blank, an apostrophe or a dollar sign does.
  const Case cases[] = {
      {"/usr/bin/vantrel", "/usr/bin/vantrel"},
      {"/opt/my app/vantrel", "\"/opt/my app/vantrel\""},
      {"/opt/100%/vantrel", "/opt/100%%/vantrel"},
      {"/opt/a\"b/vantrel", "\"/opt/a\\\\\"b/vantrel\""},
      {"/opt/it's/vantrel", "\"/opt/it's/vantrel\""},
      {"/opt/back\\slash/vantrel", "\"/opt/back\\\\\\\\slash/vantrel\""},
      {"/opt/$HOME/vantrel", "\"/opt/\\\\$HOME/vantrel\""},
      {"/opt/`id`/vantrel", "\"/opt/\\\\`id\\\\`/vantrel\""},
      {"/opt/grüße/vantrel", "/opt/grüße/vantrel"},
      {" lead", "\" lead\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string q;
    ASSERT_TRUE(QuoteExecArgument(c.path, q));
    // EscapeDesktopValue also sees the appended %f and must leave it alone, so the doubling of a
    // percent sign in the path belongs to QuoteExecArgument.
    const std::string line = EscapeDesktopValue(q + " %f");
    EXPECT_EQ(line, c.line + " %f");
    std::vector<std::string> args;
    // Undoes the layers in reverse order: key-file escapes first, then quotes. Parsing also turns
    // %% back into %, yet keeps %f as an argument of its own.
    ASSERT_TRUE(ParseExecValue(UnescapeDesktopValue(line), args));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], c.path);
    EXPECT_EQ(args[1], "%f");
  }
}

TEST(ExecValue, NewlineControlAndInvalidUtf8AreRefused) {
  std::string q;
  // One example for each reason: line break, tab, bytes that never occur in UTF-8, a lead byte
  // without its continuation, and a control character.
  for (const std::string& bad : {std::string("/opt/a\nb"), std::string("/opt/a\tb"), std::string("/opt/\xff\xfe"),
                                 std::string("/opt/\xc3"), std::string("/opt/a\x01")}) {
    EXPECT_FALSE(QuoteExecArgument(bad, q)) << bad;
  }
}

TEST(ExecValue, ParserRejectsUnterminatedQuotesAndBadEscapes) {
  std::vector<std::string> args;
  // The first value never closes its quote; the second escapes a letter that needs no escape
  // inside quotes.
  EXPECT_FALSE(ParseExecValue("\"/opt/a b", args));
  EXPECT_FALSE(ParseExecValue("\"/opt/\\a\"", args));
  // A run of blanks outside quotes separates just once, while an empty pair of quotes still counts
  // as an argument.
  ASSERT_TRUE(ParseExecValue("  prog   \"\"  -tray ", args));
  EXPECT_EQ(args, (std::vector<std::string>{"prog", "", "-tray"}));
}

TEST(ExecValue, DesktopFileValidateAcceptsTheWrittenEntries) {
  // QProcess::execute gives a negative value when the program cannot be started or crashes, so an
  // ordinary non-zero exit code does not skip the test.
  if (QProcess::execute("desktop-file-validate", {"--help"}) < 0) GTEST_SKIP() << "desktop-file-validate missing";
  TempDir tmp;
  int i = 0;
  for (const std::string path : {"/usr/bin/vantrel", "/opt/my app/vantrel", "/opt/100%/v", "/opt/a\"b/v",
                                 "/opt/it's/v", "/opt/back\\slash/v", "/opt/$HOME/v", "/opt/`id`/v", "/opt/grüße/v"}) {
    std::string q;
    ASSERT_TRUE(QuoteExecArgument(path, q));
    // The counter gives each path a file of its own, because the paths themselves contain slashes
    // and could not serve as names.
    const std::string file = tmp.File("e" + std::to_string(i++) + ".desktop",
                                      "[Desktop Entry]\nType=Application\nName=Vantrel\nExec=" +
                                          EscapeDesktopValue(q + " %f") + "\n");
    QProcess p;
    p.start("desktop-file-validate", {QString::fromStdString(file)});
    p.waitForFinished(-1);  // however busy the machine
    EXPECT_EQ(p.exitCode(), 0) << path << ": " << p.readAllStandardOutput().toStdString();
  }
}

// ---- key files

TEST(KeyFile, EditingKeepsEveryOtherLineByteForByte) {
  // Mixes what an edit could disturb: both kinds of line end, a comment, an empty line, blanks
  // around the equals sign and a last line without a line break.
  const std::string before =
      "# user's comment\r\n[Default Applications]\ntext/plain=gedit.desktop\r\n\n"
      "[Added Associations]\n  text/html = firefox.desktop;\n\n[Removed Associations]\nimage/png=x.desktop";
  TKeyFile f;
  f.SetBytes(before);
  EXPECT_EQ(f.Bytes(), before);
  // Get trims the blanks around key and value, though the stored line keeps them until it is
  // rewritten.
  EXPECT_EQ(f.Get("Added Associations", "text/html"), "firefox.desktop;");
  EXPECT_EQ(f.Get("Default Applications", "text/plain"), "gedit.desktop");
  // A new key goes below the last entry of its section, above the empty line. It ends in a plain
  // LF even though its neighbour ends in CR LF.
  f.Set("Default Applications", "application/x-q", "q.desktop");
  // Setting an existing key rewrites its whole line, so the blanks around it disappear.
  f.Set("Added Associations", "text/html", "q.desktop;firefox.desktop;");
  // The unfinished last line first gets its line break; an empty line and the new header follow.
  f.Set("New Section", "a", "b");
  EXPECT_EQ(f.Bytes(),
            "# user's comment\r\n[Default Applications]\ntext/plain=gedit.desktop\r\napplication/x-q=q.desktop\n\n"
            "[Added Associations]\ntext/html=q.desktop;firefox.desktop;\n\n[Removed Associations]\n"
            "image/png=x.desktop\n\n[New Section]\na=b\n");
  f.Remove("Default Applications", "application/x-q");
  f.Remove("New Section", "a");
  EXPECT_EQ(f.Keys("Default Applications"), std::vector<std::string>{"text/plain"});
}

// ---- file associations

TEST_F(SystemIntegrationTest, RegisterWritesPackageEntryAndListsUnregisterRemovesThem) {
  // The Added Associations section already lists old.desktop for the same type, so registering has
  // to join a list and unregistering has to leave that list as it was.
  const std::string other = "[Default Applications]\r\ntext/plain=gedit.desktop\r\n# keep me\n\n[Added Associations]\n"
                            "application/x-vantrelsettings=old.desktop;\n";
  tmp.File("config/mimeapps.list", other);
  // The leading dot and the capitals must make no difference: both spellings are held to the same
  // files. The second pass also relies on the first having restored everything.
  for (const std::string ext : {"qvs", ".QVS"}) {
    SCOPED_TRACE(ext);
    // Drops calls recorded by the pass before, because the comparison below expects exactly two.
    tools.clear();
    ASSERT_TRUE(RegisterFileAssociation(ext, "Vantrel Settings", exe, "", "%1", true));
    const std::string pkg = ReadBytes(Data("mime/packages/vantrelsettings.xml"));
    EXPECT_NE(pkg.find("<mime-type type=\"application/x-vantrelsettings\">"), std::string::npos);
    EXPECT_NE(pkg.find("<comment>Vantrel Settings</comment>"), std::string::npos);
    EXPECT_NE(pkg.find("<glob pattern=\"*.qvs\"/>"), std::string::npos);
    // The parameter "%1" arrives in the entry as %f. There is no Icon line, since the icon
    // argument is empty and the fixture has cleared the window icon.
    EXPECT_EQ(ReadBytes(Data("applications/vantrelsettings.desktop")),
              "[Desktop Entry]\nType=Application\nName=Vantrel Settings\nNoDisplay=true\n"
              "MimeType=application/x-vantrelsettings;\nExec=" + exe + " %f\n");
    // The default is added after the comment, at the end of its section. In the list of added
    // associations our entry goes to the front and old.desktop stays behind it.
    EXPECT_EQ(ReadBytes(tmp / "config/mimeapps.list"),
              "[Default Applications]\r\ntext/plain=gedit.desktop\r\n# keep me\n"
              "application/x-vantrelsettings=vantrelsettings.desktop\n\n[Added Associations]\n"
              "application/x-vantrelsettings=vantrelsettings.desktop;old.desktop;\n");
    struct stat st{};
    ASSERT_EQ(::stat(Data("applications/vantrelsettings.desktop").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The MIME database comes first, then the desktop database. The recorder keeps just the tool's
    // name and its first argument.
    EXPECT_EQ(tools, (std::vector<std::string>{"update-mime-database " + Data("mime"),
                                               "update-desktop-database " + Data("applications")}));
    EXPECT_EQ(GetFileAssociationCommand(ext), exe);
    EXPECT_TRUE(SameProgramPath(GetFileAssociationCommand("qvs"), exe));

    ASSERT_TRUE(UnregisterFileAssociation(ext, true));
    EXPECT_FALSE(fs::exists(Data("applications/vantrelsettings.desktop")));
    EXPECT_FALSE(fs::exists(Data("mime/packages/vantrelsettings.xml")));
    // Unregistering takes out the default line and our name from the list, which brings back the
    // original bytes, the CR LF lines included.
    EXPECT_EQ(ReadBytes(tmp / "config/mimeapps.list"), other);
    EXPECT_EQ(GetFileAssociationCommand(ext), kNoAssociationCommand);
  }
}

// With the program's icon installed (a window start), the entry names it
// and the user's hicolor theme holds it as a PNG file at every size it was
// drawn at; unregistering takes the files away with the entry.
TEST_F(SystemIntegrationTest, TheEntryNamesTheProgramsIconWrittenAtEachSize) {
  // Has to come before registering, since the entry gets its Icon line from the installed window
  // icon when no icon name is passed.
  InstallAppIcon();
  ASSERT_TRUE(RegisterFileAssociation("qvs", "Vantrel Settings", exe, "", "%1", true));
  const std::string entry = ReadBytes(Data("applications/vantrelsettings.desktop"));
  EXPECT_NE(entry.find("\nIcon=vantrelsettings\n"), std::string::npos) << entry;
  for (const int size : kAppIconSizes) {
    SCOPED_TRACE(size);
    const std::string n = std::to_string(size);
    const std::string file = Data("icons/hicolor/" + n + "x" + n + "/apps/vantrelsettings.png");
    // The first eight bytes are the PNG signature; a file in another format fails here before it
    // is decoded.
    ASSERT_EQ(ReadBytes(file).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const QImage image(QString::fromStdString(file), "PNG");
    EXPECT_EQ(image.size(), QSize(size, size));
    // Both images are brought to one pixel format, so that a difference in storage alone does not
    // count as a difference in the picture.
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), DrawAppIcon(size).convertToFormat(QImage::Format_ARGB32));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  ASSERT_TRUE(UnregisterFileAssociation("qvs", true));
  for (const int size : kAppIconSizes) {
    const std::string n = std::to_string(size);
    EXPECT_FALSE(fs::exists(Data("icons/hicolor/" + n + "x" + n + "/apps/vantrelsettings.png"))) << size;
  }
}

TEST_F(SystemIntegrationTest, KnownExtensionUsesItsTypeWithoutPackage) {
  const std::string known = KnownMimeTypeForExtension("txt");
  // The type of txt comes from the machine's shared MIME database, so without one there is nothing
  // to compare.
  if (known.empty()) GTEST_SKIP() << "no shared MIME database";
  ASSERT_TRUE(RegisterFileAssociation("TXT", "Vantrel Text", exe, "icon-name", "%1", true));
  EXPECT_FALSE(fs::exists(Data("mime/packages/vantreltext.xml")));
  // A known type needs no package, hence no update of the MIME database; the entry still needs the
  // desktop database.
  EXPECT_EQ(tools, std::vector<std::string>{"update-desktop-database " + Data("applications")});
  const std::string entry = ReadBytes(Data("applications/vantreltext.desktop"));
  EXPECT_NE(entry.find("MimeType=" + known + ";\nIcon=icon-name\n"), std::string::npos);
  EXPECT_EQ(GetFileAssociationCommand("txt"), exe);
}

TEST_F(SystemIntegrationTest, AnotherProgramsEntryIsReadBackAsItsCommand) {
  tmp.File("usr/applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=E\nExec=\"/opt/my editor/ed\" %U\n");
  tmp.File("etc/mimeapps.list", "[Default Applications]\napplication/x-vantrelsettings=editor.desktop\n");
  tmp.File("data/mime/packages/vantrelsettings.xml",
           "<mime-info><mime-type type=\"application/x-vantrelsettings\"><glob pattern=\"*.qvs\"/></mime-type></mime-info>");
  // The lookup goes from the glob in the package to the type, from the type to the default in etc,
  // and from there to the entry in usr. The quotes and the %U are gone from the result.
  EXPECT_EQ(GetFileAssociationCommand("qvs"), "/opt/my editor/ed");
  // Another program's default is no entry of ours to remove.
  EXPECT_FALSE(UnregisterFileAssociation("qvs", false));
  EXPECT_FALSE(fs::exists(tmp / "config/mimeapps.list"));
}

TEST_F(SystemIntegrationTest, FailuresLeaveFilesAndReportFalse) {
  // Without our entry there is nothing to unregister.
  EXPECT_FALSE(UnregisterFileAssociation("qvs", true));
  // A path that cannot be written touches nothing.
  EXPECT_FALSE(RegisterFileAssociation("qvs", "Vantrel Settings", "/opt/a\nb", "", "%1", true));
  EXPECT_FALSE(RegisterFileAssociation("qvs", "Vantrel Settings", "/opt/\xff", "", "%1", true));
  EXPECT_FALSE(RegisterFileAssociation("", "Vantrel Settings", exe, "", "%1", true));
  // The refused calls must stop before they create even the data folder.
  EXPECT_FALSE(fs::exists(tmp / "data"));
  // The database update failing.
  toolResult = false;
  // The recorder now reports failure, and that alone makes the registration return false.
  EXPECT_FALSE(RegisterFileAssociation("qvs", "Vantrel Settings", exe, "", "%1", true));
  toolResult = true;
  // A failing write of mimeapps.list leaves the old file.
  const std::string old = "[Default Applications]\ntext/plain=gedit.desktop\n";
  tmp.File("config/mimeapps.list", old);
  // Removes any entry left by the failed call above; fs::remove does not mind a missing file.
  fs::remove(Data("applications/vantrelsettings.desktop"));
  SafeFileFailWritesAfter(0);
  EXPECT_FALSE(RegisterFileAssociation("qvs", "Vantrel Settings", exe, "", "%1", true));
  // Passing -1 switches the failure off again. The hook outlives the fixture object, so TearDown
  // resets it too in case an assertion leaves the test early.
  SafeFileFailWritesAfter(-1);
  EXPECT_EQ(ReadBytes(tmp / "config/mimeapps.list"), old);
}

// ---- autostart

TEST_F(SystemIntegrationTest, AutostartStateReadsEntriesOfBothUsersAndModes) {
  struct Case {
    const char* name;
    std::string file, exec;
    bool shortcuts;
    TSystemIntegrationAutoStartOption option;
    bool all;
  };
  const std::string q = "\"" + exe + "\"";
  // The exec text is pasted behind "Exec=", so a line break in it starts a further key such as
  // Hidden. With shortcuts set, MyProgTray.desktop counts as the tray entry; without, the same
  // file is ignored and the result is Off. The tray mode is otherwise recognised by the -tray
  // argument, and a command naming another program counts as no entry.
  const Case cases[] = {
      {"none", "", "", false, siAutoStartOff, false},
      {"user normal", "config/autostart/MyProg.desktop", exe, false, siAutoStartNormal, false},
      {"user tray", "config/autostart/MyProg.desktop", exe + " -tray", false, siAutoStartTray, false},
      {"all users", "etc/autostart/MyProg.desktop", exe, false, siAutoStartNormal, true},
      {"other program", "config/autostart/MyProg.desktop", "/usr/bin/other", false, siAutoStartOff, false},
      {"path in other case", "config/autostart/MyProg.desktop", exe + "X", false, siAutoStartOff, false},
      {"tray entry, shortcuts", "config/autostart/MyProgTray.desktop", exe + " -tray", true, siAutoStartTray, false},
      {"tray entry, run values", "config/autostart/MyProgTray.desktop", exe + " -tray", false, siAutoStartOff, false},
      {"N with -tray, shortcuts", "etc/autostart/MyProg.desktop", exe + " -tray", true, siAutoStartTray, true},
      {"hidden", "config/autostart/MyProg.desktop", exe + "\nHidden=true", false, siAutoStartOff, false},
      {"disabled", "config/autostart/MyProg.desktop", exe + "\nX-GNOME-Autostart-enabled=false", true, siAutoStartOff,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears both folders, since an entry left by the previous case would be found by the next
    // one.
    fs::remove_all(tmp / "config/autostart");
    fs::remove_all(tmp / "etc/autostart");
    if (!c.file.empty()) tmp.File(c.file, "[Desktop Entry]\nType=Application\nName=MyProg\nExec=" + c.exec + "\n");
    TAutostartState s;
    GetAutostartState("My Prog", exe, c.shortcuts, s);
    EXPECT_EQ(s.Option, c.option);
    EXPECT_EQ(s.AllUsers, c.all);
  }
}

// The user's configuration folder reached through another user's link:
// mimeapps.list and the autostart entries behind it are neither read nor
// looked at nor removed, whatever they hold.
TEST_F(SystemIntegrationTest, FilesBehindAnotherUsersLinkAreNotReadOrRemoved) {
  // One folder down from the temporary folder, which other programs list.
  TempDir target;
  const std::string apps =
      target.File("cfg/mimeapps.list", "[Default Applications]\napplication/x-vantrelsettings=vantrelsettings.desktop\n");
  const std::string entry =
      target.File("cfg/autostart/MyProg.desktop", "[Desktop Entry]\nType=Application\nName=MyProg\nExec=" + exe + "\n");
  const std::string link = tmp / "config";
  fs::create_directory_symlink(target / "cfg", link);
  // lchown changes the owner of the link itself, not of the folder it points to. Giving it to
  // another user takes root, so the test skips otherwise.
  if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) GTEST_SKIP() << "another user's link needs root";
  const auto aged = AgeAccessTimes(target / "cfg");
  {
    // Two watches are needed because the autostart entries lie one folder deeper than
    // mimeapps.list.
    TSystemOpens opens(target / "cfg"), entries(target / "cfg/autostart");
    TKeyFile file;
    EXPECT_FALSE(file.Load(tmp / "config/mimeapps.list"));
    std::string params;
    EXPECT_FALSE(GetAutostartEntry("MyProg", exe, false, params));
    EXPECT_FALSE(ShellLinkExists("MyProg", 1, ""));
    EXPECT_FALSE(SetAutostartEntry("MyProg", exe, "", false, true));
    EXPECT_EQ(opens.Count(), 0);
    EXPECT_EQ(entries.Count(), 0);
  }
  // Asked before the test touches the files itself; the checks for existence that follow do not
  // read them.
  EXPECT_EQ(ReadSince(aged), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(apps));
  EXPECT_TRUE(fs::exists(entry));
}

TEST_F(SystemIntegrationTest, SaveChainWritesTheChoiceAndRemovesOldEntries) {
  // Without shortcuts, the tray choice is stored as the argument -tray in the entry MyProg.
  ASSERT_TRUE(SaveAutostartChoice("My Prog", exe, false, siAutoStartTray, false));
  std::string params;
  ASSERT_TRUE(GetAutostartEntry("MyProg", exe, false, params));
  EXPECT_EQ(params, "-tray");
  ASSERT_TRUE(SaveAutostartChoice("My Prog", exe, true, siAutoStartNormal, false));
  EXPECT_TRUE(ShellLinkExists("MyProg", 1, ""));
  // The shortcut form also names the program's folder as the working directory. It shares the file
  // name of the plain entry, so the Off choice below has one file to remove.
  EXPECT_NE(ReadBytes(tmp / "config/autostart/MyProg.desktop").find("Path=" + (tmp / "bin") + "\n"), std::string::npos);
  ASSERT_TRUE(SaveAutostartChoice("My Prog", exe, true, siAutoStartOff, false));
  EXPECT_FALSE(fs::exists(tmp / "config/autostart/MyProg.desktop"));
  // A removal that fails (an entry that cannot be deleted: a folder with
  // content, which also works when the tests run as root) fails the chain;
  // the new entry is written all the same.
  tmp.File("etc/autostart/MyProg.desktop/keep", "x");
  EXPECT_FALSE(SaveAutostartChoice("My Prog", exe, false, siAutoStartOff, false));
  // The write's result replaces that of the removals.
  EXPECT_TRUE(SaveAutostartChoice("My Prog", exe, false, siAutoStartNormal, false));
  EXPECT_TRUE(GetAutostartEntry("MyProg", exe, false, params));
  // params still held "-tray" from the first lookup, so the empty value shows that the call
  // overwrites it.
  EXPECT_EQ(params, "");
  fs::remove_all(tmp / "etc/autostart");
  std::string path;
  // Place 2 has no folder here: the call fails and leaves the path empty.
  EXPECT_FALSE(GetShellLinkFileName("MyProg", 2, "", path));
  EXPECT_EQ(path, "");
  // A link to a program that does not exist is refused, while place 5 takes its folder from the
  // caller.
  EXPECT_FALSE(CreateShellLink(tmp / "missing", "", "MyProg", 0, "", ""));
  EXPECT_TRUE(CreateShellLink(exe, "", "MyProg", 5, tmp / "links", ""));
  EXPECT_TRUE(ShellLinkExists("MyProg", 5, tmp / "links"));
}

TEST_F(SystemIntegrationTest, RequireAdminRightsShowsOneMessageForOtherUsers) {
  SystemIntegrationAdminOverride = 1;
  EXPECT_TRUE(RequireAdminRights("-wait750"));
  EXPECT_TRUE(messages.empty());
  SystemIntegrationAdminOverride = 0;
  // A refusal shows exactly one message, made of two texts joined by a blank and marked as
  // information, not as an error.
  EXPECT_FALSE(RequireAdminRights("-wait750"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], SprResText(1) + "|" + SprResText(686) + " " + SprResText(688) + "|info");
}

