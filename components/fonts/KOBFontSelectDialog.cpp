/*
 * Builds and runs a modal font chooser around a font manager that is filled once per dialog
 * object. Execute creates the widgets, connects them, applies the starting filter, selects the
 * starting font and then blocks until the form closes. The list gets its texts from the manager
 * through OnData, and a filter change goes to the manager first and then to the list as a new item
 * count. The chosen name is the text of the name edit, which list selections also write to.
 */
#include "components/fonts/KOBFontSelectDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "components/common/KOBControlHelpers.h"
#include "components/fonts/FontListBox.h"
#include "components/panels/RawPanel.h"
#include "foundation/basic/KOBBasic.h"

TFontSelectDialog::TFontSelectDialog(bool AShowAdvancedButton)
    : ShowAdvancedButton(AShowAdvancedButton), Manager_(std::make_unique<TFontManager>()) {
  // Draws and classifies each loaded family, so it is done once here and not in each Execute.
  Manager_->LoadSystemFonts();
}

TFontSelectDialog::~TFontSelectDialog() = default;

namespace {

QString Q(const std::string& AText) { return QString::fromStdString(AText); }
// Doubles ampersands so that Qt shows them instead of taking them as shortcut marks: "A & B"
// becomes "A && B".
QString Mnemonic(const std::string& AText) { return Q(ReplaceAll(AText, "&", "&&")); }

}  // namespace

bool TFontSelectDialog::Execute() {
  // Lives on the stack, so its child widgets are destroyed on return; the manager belongs to the
  // dialog object and keeps its switches for the next call.
  QDialog form;
  form.setObjectName("fontSelectDialog");
  form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint);
  form.setLayoutDirection(BiDiMode);
  form.setWindowTitle(Q(StrCaption));
  form.resize(400, 550);
  form.setMinimumSize(350, 470);
  TFontManager& manager = *Manager_;

  auto* formLayout = new QVBoxLayout(&form);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
  auto* top = new TRawPanel(&form);
  auto* middle = new TRawPanel(&form);
  auto* bottom = new TRawPanel(&form);
  formLayout->addWidget(top);
  formLayout->addSpacing(7);
  formLayout->addWidget(middle, 1);
  formLayout->addWidget(bottom);

  auto* name = new QLineEdit(Q(InitialFont), top);
  name->setObjectName("fontName");
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(10, 10, 10, 3);
  topLayout->addWidget(name);

  // The list fills the middle; the options stand at the trailing side (the
  // layout mirrors them to the left for right to left).
  auto* middleLayout = new QHBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->setSpacing(0);
  auto* listPanel = new TRawPanel(middle);
  auto* options = new TRawPanel(middle);
  options->setObjectName("options");
  middleLayout->addWidget(listPanel, 1);
  middleLayout->addWidget(options);
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(10, 0, 10, 0);
  auto* list = new TFontListBox(listPanel);
  list->setObjectName("list");
  listLayout->addWidget(list);

  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->setContentsMargins(10, 0, 10, 0);
  optionsLayout->setSpacing(5);
  bool firstHeading = true;
  auto heading = [&](const std::string& AText) {
    if (!firstHeading) optionsLayout->addSpacing(15);
    firstHeading = false;
    auto* label = new QLabel(Q(AText), options);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    optionsLayout->addWidget(label);
  };
  heading(StrExampleText);
  auto* sample = new QLineEdit(QStringLiteral("%name%"), options);
  sample->setObjectName("sample");
  optionsLayout->addWidget(sample);
  heading(StrFilter);
  auto* filter = new QLineEdit(Q(FilterNameStr), options);
  filter->setObjectName("filter");
  filter->setToolTip(Q(StrFilterDesMultiCommaSemicolon));
  optionsLayout->addWidget(filter);
  // In SetFilterFlags order: serif, sans serif, others, thin, average, thick, fixed, variable.
  QCheckBox* boxes[8] = {};
  auto check = [&](int AIndex, const std::string& AText, const char* AName) {
    boxes[AIndex] = new QCheckBox(Mnemonic(AText), options);
    boxes[AIndex]->setObjectName(AName);
    // Set before toggled is connected, so building the boxes does not run the filter handler while
    // other boxes are still null.
    boxes[AIndex]->setChecked(manager.Switch(AIndex));
    optionsLayout->addWidget(boxes[AIndex]);
  };
  heading(StrType);
  check(0, StrSerif, "serif");
  check(1, StrSansSerif, "sansSerif");
  check(2, StrOthers, "others");
  heading(StrCharacterWidth);
  check(6, StrFixedWidth, "fixed");
  check(7, StrVariableWidth, "variable");
  heading(StrLineWeight);
  check(3, StrThin, "thin");
  check(4, StrAverage, "average");
  check(5, StrThick, "thick");
  optionsLayout->addStretch(1);
  options->setMinimumWidth(200);
  // Stays hidden until the advanced button is clicked; the sample and filter texts take effect
  // even so.
  options->hide();

  auto* ok = new QPushButton(Mnemonic(StrOk), bottom);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Mnemonic(StrCancel), bottom);
  cancel->setObjectName("cancel");
  auto* advanced = new QPushButton(Mnemonic(StrAdvanced + "..."), bottom);
  advanced->setObjectName("advanced");
  // Keeps the button from becoming the default when focused, so Enter does not open the options.
  advanced->setAutoDefault(false);
  advanced->setVisible(ShowAdvancedButton);
  const QFontMetrics metrics(ok->font());
  FitControlWidthToCaption(ok, metrics, 75, 13);
  FitControlWidthToCaption(cancel, metrics, 75, 13);
  advanced->setMinimumWidth(75);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(10, 10, 10, 10);
  bottomLayout->setSpacing(12);
  bottomLayout->addWidget(ok);
  bottomLayout->addWidget(cancel);
  bottomLayout->addStretch(1);
  bottomLayout->addWidget(advanced);

  // Item i is visible font i div the style count in style i mod the style count.
  list->SetShowFont(true);
  list->SetShowSubTitle(true);
  list->SetFontSize(16);
  // Needed before recount, since SetCount has an effect only with OwnerData.
  list->SetOwnerData(true);
  list->OnData = [&manager, sample](TFontListBox*, std::string& AFontName, std::string& ATextFont,
                                    std::string& ATextSubTitle, TFontStyles& AFontStyles, int32_t AIndex) {
    // With four styles, item 9 is font 9 / 4 = 2 in style 9 % 4 = 1. The lower limit of 1 avoids a
    // division by zero when no style is set.
    const int32_t styles = std::max(1, manager.StyleCount());
    const TFMFontRec font = manager.GetVisibleFont(AIndex / styles);
    AFontName = font.Name;
    AFontStyles = 0;
    if (manager.StyleCount() > 0) {
      const TFMFontStyleRec& style = manager.Styles()[size_t(AIndex % styles)];
      AFontStyles = (style.Bold ? fsBold : 0) | (style.Italic ? fsItalic : 0);
    }
    ATextFont = ReplaceAll(sample->text().toStdString(), "%name%", font.Name);
    ATextSubTitle = font.Name;
  };
  list->OnSelectFont = [name](TFontListBox*, const std::string& AFontName) {
    // While the edit has focus the user may be typing, so a selection does not overwrite the text.
    if (!name->hasFocus()) name->setText(Q(AFontName));
  };
  auto recount = [&manager, list] { list->SetCount(manager.StyleFontCountVisible()); };
  for (QCheckBox* box : boxes)
    QObject::connect(box, &QCheckBox::toggled, &form, [&manager, boxes, recount] {
      // All eight states are passed whichever box changed, so the manager filters once; recount
      // must follow, as it reads the new visible count.
      manager.SetFilterFlags(boxes[0]->isChecked(), boxes[1]->isChecked(), boxes[2]->isChecked(),
                             boxes[3]->isChecked(), boxes[4]->isChecked(), boxes[5]->isChecked(),
                             boxes[6]->isChecked(), boxes[7]->isChecked());
      recount();
    });
  // The sample affects neither the filter nor the count, so only the viewport is repainted.
  QObject::connect(sample, &QLineEdit::textChanged, list, [list] { list->viewport()->update(); });
  QObject::connect(filter, &QLineEdit::textChanged, &form, [&manager, recount](const QString& AText) {
    manager.SetFilter(AText.toStdString());
    recount();
  });
  QObject::connect(advanced, &QPushButton::clicked, &form, [&form, options, advanced] {
    // Widened by the minimum width of the options, so that the list keeps about its own width.
    form.resize(form.width() + 200, form.height());
    options->show();
    advanced->hide();
  });
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

  // The edit got its text before textChanged was connected, and the manager may still hold the
  // filter of an earlier call, so the filter is set here.
  manager.SetFilter(FilterNameStr);
  recount();
  // Comes after recount because a changed count resets the selection. Font 5 with four styles is
  // item 20, its first style; a starting font that is filtered out leaves nothing selected.
  for (int32_t i = 0; i < manager.FontCountVisible(); ++i)
    if (manager.GetVisibleFont(i).Name == InitialFont) {
      // Set first so that selecting this font again is not reported as a change.
      list->SetInitialFontName(InitialFont);
      list->SelectItem(i * std::max(1, manager.StyleCount()));
      break;
    }

  if (const QScreen* screen = QApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  name->setFocus();
  const bool confirmed = form.exec() == QDialog::Accepted;
  // The edit takes free text, so the name need not be in the list. Its widget is still alive here,
  // since closing the form only hides it.
  InitialFont = name->text().toStdString();
  return confirmed;
}
