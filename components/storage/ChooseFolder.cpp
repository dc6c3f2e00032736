#include "components/storage/ChooseFolder.h"

#include <QFileDialog>

#include "foundation/basic/KOBBasic.h"
#include "texts/SprResGlobal.h"

std::optional<std::string> ChooseFolder(QWidget* AParent, const std::string& AStartFolder,
                                        TLanguageID /*ALanguage: the table already holds its texts*/) {
  std::string caption = SprResText(450);
  if (caption.empty()) caption = "Select Directory";
  const QString start = PathIsDirectory(AStartFolder) ? QString::fromStdString(AStartFolder) : QString();
  const QString chosen = QFileDialog::getExistingDirectory(AParent, QString::fromStdString(caption), start,
                                                           QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}
