#include "components/common/SprConstsQt.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace {

// Qt's translation now installed; null for none.
std::unique_ptr<QTranslator> InstalledQtTranslation;

}  // namespace

bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID) {
  if (!AControl) return false;
  const bool flipped = AControl->layoutDirection() == Qt::RightToLeft;
  const bool flip = IsRightToLeftLanguage(ALanguageID) != flipped;
  if (flip) AControl->setLayoutDirection(flipped ? Qt::LeftToRight : Qt::RightToLeft);
  return flip;
}

std::string QtTranslationCode(TLanguageID ALanguageID) {
  switch (ALanguageID) {
    case kLanguageEnglish: return {};
    case kLanguageSimplifiedChinese: return "zh_CN";
    case kLanguageBrazilianPortuguese: return "pt_BR";
    default: return LanguageIDToISOCode(ALanguageID, false);
  }
}

bool LoadQtTranslation(TLanguageID ALanguageID) {
  auto next = std::make_unique<QTranslator>();
  const std::string code = QtTranslationCode(ALanguageID);
  // An exact file name: load() would otherwise fall back to "qtbase.qm".
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const bool found = !code.empty() && QFile::exists(folder + "/qtbase_" + QString::fromStdString(code) + ".qm") &&
                     next->load("qtbase_" + QString::fromStdString(code), folder);
  if (InstalledQtTranslation) QCoreApplication::removeTranslator(InstalledQtTranslation.get());
  InstalledQtTranslation.reset();
  if (!found) return false;
  QCoreApplication::installTranslator(next.get());
  InstalledQtTranslation = std::move(next);
  return true;
}
