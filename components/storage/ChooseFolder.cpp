#include "components/storage/ChooseFolder.h"

#include "components/files/KOBDirSelectDialog.h"

std::optional<std::string> ChooseFolder(QWidget* /*AParent: the folder dialog is application-modal*/,
                                        const std::string& AStartFolder,
                                        TLanguageID ALanguage) {
  // The language's captions come from the table, which already holds them.
  TDirSelectDialogSpr dialog(false);
  dialog.RightToLeft = ALanguage == 13;  // Arabic
  dialog.SetInitialDir(AStartFolder);
  if (!dialog.Execute()) return std::nullopt;
  return dialog.SelectedDir();
}
