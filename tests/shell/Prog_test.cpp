#include "shell/prog/Prog.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListView.h"
#include "shell/run/ConversionRun.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

class ProgWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SprResProgramInit();
    SprResLoadLanguage(kLanguageEnglish);
    Prog = std::make_unique<Tprog>();
    Prog->Init(kLanguageEnglish, {}, {});
    Prog->ShowInfo = [this](const std::string&, const std::string& AText) { Messages.push_back(AText); };
    Prog->AskOnlySelected = [this](const std::string& AText) {
      Questions.push_back(AText);
      return Answer;
    };
  }
  TFileListModel* List() { return Prog->FileList()->Model(); }
  void Select(std::initializer_list<int> ARows) {
    for (int r : ARows)
      Prog->FileList()->selectionModel()->select(List()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  TempDir Dir;
  std::unique_ptr<Tprog> Prog;
  std::vector<std::string> Messages, Questions;
  int32_t Answer = 3;
};

TEST_F(ProgWindow, ConvertRefusesEmptyListAndInactiveOptions) {
  Prog->ConvertClick();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Please add at least one file to the list.");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), true);
  EXPECT_EQ(Prog->FilesLabel()->text().toStdString(), "Files (1)");
  Prog->ConvertClick();
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_NE(Messages[1].find("not possible to convert"), std::string::npos);
  EXPECT_NE(Messages[1].find("\r\n\r\n"), std::string::npos);
}

TEST_F(ProgWindow, SelectionQuestionAndItsThreeAnswers) {
  const std::string out = Dir.Folder("out");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) List()->AddPath(Dir.File(n, "x\r\n"), false);
  List()->FinishAdding();
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->AskOverwrite = [](const std::string&, const std::string&) { return true; };
  Select({1});
  Prog->ConvertClick();  // cancel
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_NE(Questions[0].find("one file is selected"), std::string::npos) << Questions[0];
  EXPECT_TRUE(std::filesystem::is_empty(out));
  Answer = 7;  // only the selected
  Prog->ConvertClick();
  EXPECT_TRUE(std::filesystem::exists(out + "/b.txt"));
  EXPECT_FALSE(std::filesystem::exists(out + "/a.txt"));
  Select({2});
  Answer = 6;  // all
  Prog->ConvertClick();
  EXPECT_NE(Questions.back().find("2 files are selected"), std::string::npos) << Questions.back();
  EXPECT_TRUE(std::filesystem::exists(out + "/a.txt"));
  EXPECT_EQ(List()->Items()[0].Status, fpsNotModified);
}

TEST_F(ProgWindow, DeclinedOverwriteGivesSevenAndTheRunGoesOn) {
  const std::string out = Dir.Folder("out");
  Dir.File("out/a.txt", "old");
  List()->AddPath(Dir.File("a.txt", "a\r\n"), false);
  List()->AddPath(Dir.File("b.txt", "b\r\n"), true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Storage()->SetValFolder(out);
  Prog->Storage()->SetValName("%name%");
  Prog->AskOverwrite = [](const std::string&, const std::string&) { return false; };
  const TConversionReport report = Prog->ConvertFiles(true, false);
  EXPECT_EQ(report.Results[0].Status, fpsFileExists);
  EXPECT_EQ(ReadBytes(out + "/a.txt"), "old");
  EXPECT_TRUE(std::filesystem::exists(out + "/b.txt"));
}

TEST_F(ProgWindow, TabActivationReachesTheEngine) {
  TMorphexObj* engine = Prog->Converter();
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Options()->SetControlValueText(5, "UTF-8", true);
  Prog->Options()->SetTabActive(0, true);
  Prog->ApplyConverterSettings();
  EXPECT_EQ(engine->LineBreakWrite, static_cast<uint32_t>(lbLF));
  EXPECT_EQ(engine->CodePageWrite, static_cast<uint32_t>(cpKeep));  // encoding tab inactive
  Prog->Options()->SetTabActive(1, true);
  Prog->ApplyConverterSettings();
  EXPECT_EQ(engine->CodePageWrite, static_cast<uint32_t>(cpUTF8));
}

TEST_F(ProgWindow, InPlaceConversionRefreshesSize) {
  const std::string a = Dir.File("a.txt", "one\r\ntwo\r\n");
  List()->AddPath(a, true);
  Prog->Options()->SetTabActive(0, true);
  Prog->Options()->SetControlValueText(2, "LF", true);
  Prog->Storage()->SetValFolder("<keep>");
  Prog->Storage()->SetValName("<keep>");
  Prog->ConvertFiles(false, false);
  EXPECT_EQ(ReadBytes(a), "one\ntwo\n");
  EXPECT_EQ(List()->Items()[0].Size, 8);
}

TEST_F(ProgWindow, SplitterBoundsAndDynamicColumn) {
  Prog->resize(1212, 674);
  Prog->show();
  Prog->WindowSizeLoad(0);
  EXPECT_EQ(Prog->SplitterPosition(), 650);
  Prog->WindowSizeLoad(100000);
  EXPECT_LE(Prog->SplitterPosition(), Prog->width() - 280);
  const std::string missing = Dir / "not-yet";
  Prog->Storage()->SetValFolder(missing);
  List()->AddPath(Dir.File("a.txt", "a"), true);
  std::string content;
  int32_t id = 0;
  List()->OnFetchDynamicColumnContent(List(), 0, 0, Dir / "a.txt", id, content);
  EXPECT_EQ(content.rfind(missing, 0), 0u) << content;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
