#include "shell/KOBSystemIntegration.h"

#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/platform/SafeFile.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

// Every folder of the lookup inside one temporary tree; the tools and the
// messages recorded instead of run.
class SystemIntegrationTest : public testing::Test {
 protected:
  void SetUp() override {
    TXdgDirs d;
    d.ConfigHome = tmp / "config";
    d.DataHome = tmp / "data";
    d.ConfigDir = tmp / "etc";
    d.DataDirs = {tmp / "usr"};
    d.Desktop = tmp / "Desktop";
    SetXdgDirs(d);
    exe = tmp.File("bin/vantrel", "#!/bin/sh\n");
    SystemIntegrationRunTool = [this](const std::string& p, const std::vector<std::string>& a) {
      tools.push_back(p + " " + (a.empty() ? "" : a[0]));
      return toolResult;
    };
    SystemIntegrationShowMessage = [this](const std::string& c, const std::string& t, bool e) {
      messages.push_back(c + "|" + t + "|" + (e ? "error" : "info"));
    };
    SystemIntegrationAdminOverride = 0;
    SprResLoadLanguage(0);
  }
  void TearDown() override {
    SystemIntegrationAdminOverride = -1;
    SafeFileFailWritesAfter(-1);
  }
  std::string Data(const std::string& rel) const { return tmp / ("data/" + rel); }

  TempDir tmp;
  std::string exe;
  std::vector<std::string> tools, messages;
  bool toolResult = true;
};

}  // namespace

// ---- Exec values

TEST(ExecValue, ProgramPathsAreQuotedEscapedAndParsedBack) {
  struct Case {
    std::string path, line;  // line: the value as it stands in the file
  };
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
    const std::string line = EscapeDesktopValue(q + " %f");
    EXPECT_EQ(line, c.line + " %f");
    std::vector<std::string> args;
    ASSERT_TRUE(ParseExecValue(UnescapeDesktopValue(line), args));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], c.path);
    EXPECT_EQ(args[1], "%f");
  }
}

TEST(ExecValue, NewlineControlAndInvalidUtf8AreRefused) {
  std::string q;
  for (const std::string& bad : {std::string("/opt/a\nb"), std::string("/opt/a\tb"), std::string("/opt/\xff\xfe"),
                                 std::string("/opt/\xc3"), std::string("/opt/a\x01")}) {
    EXPECT_FALSE(QuoteExecArgument(bad, q)) << bad;
  }
}

TEST(ExecValue, ParserRejectsUnterminatedQuotesAndBadEscapes) {
  std::vector<std::string> args;
  EXPECT_FALSE(ParseExecValue("\"/opt/a b", args));
  EXPECT_FALSE(ParseExecValue("\"/opt/\\a\"", args));
  ASSERT_TRUE(ParseExecValue("  prog   \"\"  -tray ", args));
  EXPECT_EQ(args, (std::vector<std::string>{"prog", "", "-tray"}));
}

TEST(ExecValue, DesktopFileValidateAcceptsTheWrittenEntries) {
  if (QProcess::execute("desktop-file-validate", {"--help"}) < 0) GTEST_SKIP() << "desktop-file-validate missing";
  TempDir tmp;
  int i = 0;
  for (const std::string path : {"/usr/bin/vantrel", "/opt/my app/vantrel", "/opt/100%/v", "/opt/a\"b/v",
                                 "/opt/it's/v", "/opt/back\\slash/v", "/opt/$HOME/v", "/opt/`id`/v", "/opt/grüße/v"}) {
    std::string q;
    ASSERT_TRUE(QuoteExecArgument(path, q));
    const std::string file = tmp.File("e" + std::to_string(i++) + ".desktop",
                                      "[Desktop Entry]\nType=Application\nName=Vantrel\nExec=" +
                                          EscapeDesktopValue(q + " %f") + "\n");
    QProcess p;
    p.start("desktop-file-validate", {QString::fromStdString(file)});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << path << ": " << p.readAllStandardOutput().toStdString();
  }
}

// ---- key files

TEST(KeyFile, EditingKeepsEveryOtherLineByteForByte) {
  const std::string before =
      "# user's comment\r\n[Default Applications]\ntext/plain=gedit.desktop\r\n\n"
      "[Added Associations]\n  text/html = firefox.desktop;\n\n[Removed Associations]\nimage/png=x.desktop";
  TKeyFile f;
  f.SetBytes(before);
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_EQ(f.Get("Added Associations", "text/html"), "firefox.desktop;");
  EXPECT_EQ(f.Get("Default Applications", "text/plain"), "gedit.desktop");
  f.Set("Default Applications", "application/x-q", "q.desktop");
  f.Set("Added Associations", "text/html", "q.desktop;firefox.desktop;");
  f.Set("New Section", "a", "b");
  EXPECT_EQ(f.Bytes(),
            "# user's comment\r\n[Default Applications]\ntext/plain=gedit.desktop\r\napplication/x-q=q.desktop\n\n"
            "[Added Associations]\ntext/html=q.desktop;firefox.desktop;\n\n[Removed Associations]\n"
            "image/png=x.desktop\n\n[New Section]\na=b\n");
  f.Remove("Default Applications", "application/x-q");
  f.Remove("New Section", "a");
  EXPECT_EQ(f.Keys("Default Applications"), std::vector<std::string>{"text/plain"});
}
