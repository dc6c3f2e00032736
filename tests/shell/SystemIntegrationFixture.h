// The temporary XDG tree shared by the system-integration tests.
#pragma once

#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "foundation/platform/SafeFile.h"
#include "shell/KOBSystemIntegration.h"
#include "tests/common/TempDir.h"
#include "texts/SprResGlobal.h"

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
    // No window: a test that wants the program's icon installs it.
    QApplication::setWindowIcon(QIcon());
  }
  void TearDown() override {
    SystemIntegrationAdminOverride = -1;
    SafeFileFailWritesAfter(-1);
    QApplication::setWindowIcon(QIcon());
  }
  std::string Data(const std::string& rel) const { return tmp / ("data/" + rel); }

  TempDir tmp;
  std::string exe;
  std::vector<std::string> tools, messages;
  bool toolResult = true;
};

