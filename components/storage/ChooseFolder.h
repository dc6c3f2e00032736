// ChooseFolder: asks the user for one folder. The storage panel's "..."
// button and other folder fields call it through a TChooseFolderFunc, so that
// tests can put a function of their own in its place.
//
// It opens the library's folder selection dialog as a plain folder chooser
// with the language's captions (TDirSelectDialogSpr), at AStartFolder, and
// gives the folder chosen with OK. Modal; interface thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "texts/SprConsts.h"

class QWidget;

// The chosen folder, or none when the user cancelled.
using TChooseFolderFunc = std::function<std::optional<std::string>(
    QWidget* AParent, const std::string& AStartFolder, TLanguageID ALanguage)>;

std::optional<std::string> ChooseFolder(QWidget* AParent, const std::string& AStartFolder,
                                        TLanguageID ALanguage);
