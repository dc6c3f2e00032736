// ChooseFolder: asks the user for one folder. The storage panel's "..."
// button and other folder fields call it through a TChooseFolderFunc, so that
// the plain dialog here can give way to the library's own folder selection
// dialog (TDirSelectDialogSpr, as a plain folder chooser with the language's
// captions, InitialDir = AStartFolder, SelectedDir on OK) by changing this one
// function, and tests can put a function of their own in its place.
//
// Until then it is a QFileDialog for folders only, captioned with text 450
// ("Select Directory"), opening at AStartFolder when that names an existing
// folder and at the dialog's own default otherwise. Modal; interface thread.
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
