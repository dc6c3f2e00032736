/*
 * Builds a modal filter window from the dialog's public fields and writes the user's entries back
 * into them. Build runs once, reads the fields and keeps raw pointers to the controls; the window
 * owns those controls, so the pointers last as long as Window_. Pressing OK goes through
 * TFilterWindow::accept to RegExAcceptable, which can hold the window open. Once the window does
 * end, its finished signal runs CopyBack before exec returns, so the fields are already updated
 * when Execute gives its answer, even after Cancel.
 */
#include "components/dialogs/KOBFileFilterOptionsDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "components/common/KOBControlHelpers.h"
#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/KOBFileFilterObjects.h"
#include "components/panels/OptionsPanel.h"
#include "texts/SprResGlobal.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Qt's buttons and tabs take a single "&" as a shortcut mark, so it is doubled: "Copy & Move"
// becomes "Copy && Move" and shows as written. Headings and the window title go through Q alone.
QString Caption(const std::string& s) { return Q(ReplaceAll(s, "&", "&&")); }

// A page whose items stack from the top: bold headings with 10 pixels above
// the first item of the page and 15 above any other.
class TPageBuilder {
 public:
  // The layout installs itself on APage, which then owns it, so the builder can be a short-lived
  // local.
  explicit TPageBuilder(QWidget* APage) : Page_(APage), Layout_(new QVBoxLayout(APage)) {
    Layout_->setContentsMargins(10, 0, 10, 0);
    Layout_->setSpacing(5);
  }
  QLabel* Heading(const std::string& AText) {
    // First_ is shared with Add: a heading that opens the page uses up the 10 pixels, and the item
    // below it gets no extra gap.
    Layout_->addSpacing(First_ ? 10 : 15);
    First_ = false;
    auto* label = new QLabel(Q(AText), Page_);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    Layout_->addWidget(label);
    return label;
  }
  template <class T>
  T* Add(T* AWidget, const char* AName) {
    if (First_) Layout_->addSpacing(10);
    First_ = false;
    AWidget->setObjectName(AName);
    Layout_->addWidget(AWidget);
    return AWidget;
  }
  // The stretch takes the page's spare height, which would otherwise spread the items apart, so
  // this has to follow the last item.
  void End() { Layout_->addStretch(1); }

 private:
  QWidget* Page_;
  QVBoxLayout* Layout_;
  bool First_ = true;
};

// A refused accept returns without reaching QDialog::accept: the window stays open, finished is
// not emitted and no field changes. Reject is not overridden, so a bad pattern never blocks
// Cancel.
class TFilterWindow : public QDialog {
 public:
  std::function<bool()> CanAccept;
  QPushButton* Ok = nullptr;
  void accept() override {
    if (!CanAccept || CanAccept()) QDialog::accept();
  }

 protected:
  // The window is reused, so focus is put on OK at each show instead of staying on the control
  // used last.
  void showEvent(QShowEvent* AEvent) override {
    QDialog::showEvent(AEvent);
    if (Ok) Ok->setFocus();
  }
};

}  // namespace

// Both are defined here because Window_ is a unique_ptr to QDialog, which the header only
// declares; deleting it needs the full type.
TFileFilterOptionsDialog::TFileFilterOptionsDialog() = default;
TFileFilterOptionsDialog::~TFileFilterOptionsDialog() = default;

int32_t TFileFilterOptionsDialog::Execute() {
  if (!Window_) Build();
  return Window_->exec() == QDialog::Accepted ? 1 : 2;
}

void TFileFilterOptionsDialog::Build() {
  auto* window = new TFilterWindow;
  Window_.reset(window);
  window->CanAccept = [this] { return RegExAcceptable(); };
  window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  window->setWindowTitle(Q(StrCaption));
  window->resize(400, 450);
  window->setMinimumSize(250, 350);
  auto* main = new QVBoxLayout(window);
  main->setContentsMargins(10, 10, 10, 0);
  main->setSpacing(0);
  auto* pages = new QTabWidget(window);
  pages->setObjectName("pages");
  main->addWidget(pages, 1);

  // First page: name, extensions, options.
  auto* filter = new QWidget;
  TPageBuilder p1(filter);
  p1.Heading(StrName);
  NameEdit_ = p1.Add(new QLineEdit(Q(FilterNameStr), filter), "name");
  MatchCase_ = p1.Add(new TCheckBoxML(Caption(StrMatchCase), filter), "matchCase");
  MatchCase_->setChecked(FilterNameMatchCase);
  RegEx_ = p1.Add(new TCheckBoxML(Caption(StrInterpretAsRegex), filter), "regex");
  RegEx_->setChecked(FilterNameIsRegEx);
  // This choice sets either ExtEdit_ or Formats_ and leaves the other null. CopyBack tests
  // Formats_ to know which one to read.
  if (FilterExtensionGeneral.empty()) {
    p1.Heading(StrExtension);
    ExtEdit_ = p1.Add(new QLineEdit(Q(FilterExtensionCurrent), filter), "extension");
    ExtEdit_->setToolTip(Q(StrFilterDesMultiCommaSemicolon));
  } else {
    p1.Heading(StrFormat);
    Formats_ = new TOptionsPanel(filter);
    Formats_->SetColumns(4);
    Formats_->SetOptionsFromText(FilterExtensionCurrent, FilterExtensionGeneral);
    p1.Add(Formats_, "formats");
  }
  p1.Heading(StrOptionen);
  SubDirs_ = p1.Add(new TCheckBoxML(Caption(StrSearchSubDirs), filter), "subDirs");
  SubDirs_->setChecked(SearchSubDirs);
  Hidden_ = p1.Add(new TCheckBoxML(Caption(StrIncludeHiddenFilesAndFolders), filter), "hidden");
  Hidden_->setChecked(AddHiddenFiles);
  OnlyText_ = p1.Add(new TCheckBoxML(Caption(StrOnlyTextFiles), filter), "onlyText");
  OnlyText_->setChecked(AddOnlyTextFiles);
  // The box is created even when it is not offered, so CopyBack can read it and AddOnlyTextFiles
  // keeps its value.
  OnlyText_->setVisible(ShowOptionOnlyTextFiles);
  p1.End();
  pages->addTab(filter, Caption(StrCaption));

  // Second page: where the filter applies, and updating the list.
  auto* settings = new QWidget;
  TPageBuilder p2(settings);
  p2.Heading(StrApplicationApply);
  // These two exclude each other through their shared parent, and one is checked from the start,
  // so CopyBack needs to ask only AlsoSingle_.
  OnlyFolders_ = p2.Add(new TRadioButtonML(Caption(StrApplyFilterOnlyForFolderSearch), settings), "onlyFolders");
  AlsoSingle_ = p2.Add(new TRadioButtonML(Caption(StrApplyFilterAlsoForSingleFiles), settings), "alsoSingle");
  (ApplyFilterForSingleFiles ? AlsoSingle_ : OnlyFolders_)->setChecked(true);
  p2.Heading(StrUpdateN);
  auto* explanation = p2.Add(new QLabel(Q(StrUpdateFileListAfterFilterChange), settings), "updateText");
  explanation->setWordWrap(true);
  // The three choices are a group of their own (their own parent).
  auto* group = p2.Add(new QWidget(settings), "updateGroup");
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  groupLayout->setSpacing(5);
  Always_ = new TRadioButtonML(Caption(StrAlways), group);
  Never_ = new TRadioButtonML(Caption(StrNever), group);
  Ask_ = new TRadioButtonML(Caption(StrAsk), group);
  Always_->setObjectName("always");
  Never_->setObjectName("never");
  Ask_->setObjectName("ask");
  for (QRadioButton* r : {Always_, Never_, Ask_}) groupLayout->addWidget(r);
  if (UpdateFileListAfterFilterChange == anaOptAlways) Always_->setChecked(true);
  if (UpdateFileListAfterFilterChange == anaOptNever) Never_->setChecked(true);
  if (UpdateFileListAfterFilterChange == anaOptAsk) Ask_->setChecked(true);
  p2.End();
  pages->addTab(settings, Caption(StrSettings));

  // Buttons: Cancel, then OK, at the start of the line.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 10, 0, 10);
  buttons->setSpacing(6);
  auto* cancel = new QPushButton(Caption(StrCancel), window);
  cancel->setObjectName("cancel");
  // Without this, Cancel would become the default button while focused, and Enter would press it
  // instead of OK.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(Caption(StrOk), window);
  ok->setObjectName("ok");
  ok->setDefault(true);
  window->Ok = ok;
  for (QPushButton* b : {cancel, ok}) {
    FitControlWidthToCaption(b, b->fontMetrics(), 75, 13);
    // The layout sizes the buttons itself, so the fitted width is kept as a minimum.
    b->setMinimumWidth(b->width());
    buttons->addWidget(b);
  }
  // The stretch follows the buttons and holds them at the line's start, which is the right edge
  // when RightToLeft is set.
  buttons->addStretch(1);
  main->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
  // accept is virtual, so this connection reaches the override with its check.
  QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
  // Every end of the window (OK, Cancel, close box) copies the controls back.
  QObject::connect(window, &QDialog::finished, window, [this] { CopyBack(); });
}

void TFileFilterOptionsDialog::CopyBack() {
  FilterExtensionCurrent = Formats_ != nullptr ? Formats_->GetCheckedText(",")
                                               : TrimSides(ExtEdit_->text().toStdString(), true, true);
  SearchSubDirs = SubDirs_->isChecked();
  AddHiddenFiles = Hidden_->isChecked();
  AddOnlyTextFiles = OnlyText_->isChecked();
  ApplyFilterForSingleFiles = AlsoSingle_->isChecked();
  // The name is stored exactly as typed, while the extension field goes through TrimSides.
  FilterNameStr = NameEdit_->text().toStdString();
  FilterNameMatchCase = MatchCase_->isChecked();
  FilterNameIsRegEx = RegEx_->isChecked();
  // With none of the three checked, the field keeps its value.
  if (Always_->isChecked()) UpdateFileListAfterFilterChange = anaOptAlways;
  if (Never_->isChecked()) UpdateFileListAfterFilterChange = anaOptNever;
  if (Ask_->isChecked()) UpdateFileListAfterFilterChange = anaOptAsk;
}

// Reads the controls, since the fields still hold the old values until the window ends. An empty
// pattern passes even with the box checked, and with it clear "*.txt" passes without being
// compiled.
bool TFileFilterOptionsDialog::RegExAcceptable() {
  const std::string pattern = NameEdit_->text().toStdString();
  if (!RegEx_->isChecked() || pattern.empty()) return true;
  std::string error;
  if (NameFilterRegExCompiles(pattern, MatchCase_->isChecked(), error)) return true;
  // The filter window is the parent, so the message appears over it, and the user returns to the
  // pattern afterwards.
  ShowMessageBox(TMessageKind::Warning, StrError, StrRegularExpression + ":\n" + SprResReasonText(error), Window_.get());
  return false;
}
