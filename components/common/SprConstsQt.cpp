/*
 * Left-to-right reading is kept for single controls by an edit that restores its own direction and
 * by a proxy style set on a combo box, while FlipChildrenForLanguage turns a control and whatever
 * inherits its direction. Qt's own texts are switched separately: QtTranslationCode names the
 * file, and LoadQtTranslation swaps the one translator held in InstalledQtTranslation, which must
 * outlive its installation.
 */
#include "components/common/SprConstsQt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace {

// Qt's translation now installed; null for none.
std::unique_ptr<QTranslator> InstalledQtTranslation;

// Paints a combo box's text and the items of its list (menu items, icon at
// the left) left to right.
class TLeftToRightComboStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                   const QWidget* AWidget) const override {
    if (AElement != CE_ComboBoxLabel && AElement != CE_MenuItem) {
      QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
      return;
    }
    // The painter belongs to the caller, so its direction is put back afterwards and later
    // painting is not affected.
    APainter->save();
    APainter->setLayoutDirection(Qt::LeftToRight);
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(AOption)) {
      // The option is const, so a menu item's direction is changed in a copy; the combo box label
      // relies on the painter's direction alone.
      QStyleOptionMenuItem leftToRight = *item;
      leftToRight.direction = Qt::LeftToRight;
      QProxyStyle::drawControl(AElement, &leftToRight, APainter, AWidget);
    } else {
      QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
    }
    APainter->restore();
  }
};

}  // namespace

TLeftToRightEdit::TLeftToRightEdit(QWidget* AParent) : QLineEdit(AParent) { setLayoutDirection(Qt::LeftToRight); }

// Setting the direction here sends another LayoutDirectionChange; the comparison with LeftToRight
// ends that recursion at the second event.
void TLeftToRightEdit::changeEvent(QEvent* AEvent) {
  QLineEdit::changeEvent(AEvent);
  // A combo box hands its own direction to its edit whenever that changes.
  if (AEvent->type() == QEvent::LayoutDirectionChange && layoutDirection() != Qt::LeftToRight)
    setLayoutDirection(Qt::LeftToRight);
}

void TLeftToRightEdit::contextMenuEvent(QContextMenuEvent* AEvent) {
  // The caller owns the menu Qt creates; exec returns only once it is closed, so it can be deleted
  // at the end of this function.
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->setLayoutDirection(QGuiApplication::layoutDirection());
  menu->exec(AEvent->globalPos());
}

void PaintComboLeftToRight(QComboBox* ACombo) {
  if (!ACombo) return;
  // The list is a window of its own.
  ACombo->view()->setLayoutDirection(Qt::LeftToRight);
  auto* style = new TLeftToRightComboStyle;
  // setStyle does not take ownership, so the box becomes the style's parent and deletes it.
  style->setParent(ACombo);
  ACombo->setStyle(style);
}

bool FlipChildrenForLanguage(QWidget* AControl, TLanguageID ALanguageID) {
  if (!AControl) return false;
  // Only AControl's own direction is compared, not its children's. An unflipped control and a
  // right-to-left language give true != false, hence a flip.
  const bool flipped = AControl->layoutDirection() == Qt::RightToLeft;
  const bool flip = IsRightToLeftLanguage(ALanguageID) != flipped;
  if (flip) AControl->setLayoutDirection(flipped ? Qt::LeftToRight : Qt::RightToLeft);
  return flip;
}

void ShowDialogButtonsAsTextRightToLeft(QWidget& ADialog) {
  // Reads the dialog's current direction, so that must be set before the call; buttons added later
  // keep their icons.
  if (!ADialog.isRightToLeft()) return;
  // Tool buttons (a file dialog's navigation) show icons alone and keep them.
  for (QPushButton* button : ADialog.findChildren<QPushButton*>())
    if (!button->text().isEmpty()) button->setIcon(QIcon());
}

std::string QtTranslationCode(TLanguageID ALanguageID) {
  switch (ALanguageID) {
    // LoadQtTranslation takes the empty code as no translation and looks for no file.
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
  // The old translator goes even when no new one was found, so a failed load leaves Qt's built-in
  // texts and not the previous language. The application holds a bare pointer to it, so it is
  // removed before it is destroyed.
  if (InstalledQtTranslation) QCoreApplication::removeTranslator(InstalledQtTranslation.get());
  InstalledQtTranslation.reset();
  if (!found) return false;
  QCoreApplication::installTranslator(next.get());
  // Moving the unique_ptr leaves the translator at the same address, so the pointer just installed
  // stays valid.
  InstalledQtTranslation = std::move(next);
  return true;
}
