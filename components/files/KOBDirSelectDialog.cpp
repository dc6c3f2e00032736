/*
 * Runs a modal folder dialog whose path field and tree follow each other. Execute calls Build to
 * create the controls from the properties, then Shown to fill them and attach the path handlers,
 * and deletes the window after exec. Typing goes through PathTextChanged and ApplyTextToTree to
 * the tree, and a click in the tree goes through TreeSelectionChanged back to the field.
 * ApplyingText_ and a signal blocker keep these two paths from triggering each other. The results
 * live in members of the dialog object, so they outlast the window.
 */
#include "components/files/KOBDirSelectDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "components/common/KOBControlHelpers.h"
#include "components/common/SprConstsQt.h"
#include "components/controls/CheckBoxML.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/DirTreeView.h"
#include "components/files/KOBFileFilterObjects.h"
#include "components/files/KOBPathBytes.h"
#include "components/panels/OptionsPanel.h"
#include "texts/SprResGlobal.h"

namespace {

// For texts in UTF-8. Paths go through PathText and PathBytes instead, since their bytes need not
// be UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Buttons and check boxes read "&" as a mnemonic.
QString Caption(const std::string& s) { return Q(ReplaceAll(s, "&", "&&")); }

// Folder names of about 90 average characters fit beside the tree's indentation,
// within most of the screen.
constexpr int kOpeningWidthInCharacters = 110;
constexpr int kMinWidth = 400;
// Used for the first window; later ones open at RememberedSize.
constexpr int kHeight = 550;
// The width the options button adds.
constexpr int kSidePanelWidth = 200;

// The size the user last gave the window while the program runs; invalid
// until a window was closed.
QSize RememberedSize;

// With 7 pixels per character the wish is 770. A screen 1920 wide allows 1536, so 770 stands; one
// 800 wide cuts it to 640. The minimum is applied last and wins even over the screen limit.
int OpeningWidth(const QWidget* AWindow) {
  int width = AWindow->fontMetrics().averageCharWidth() * kOpeningWidthInCharacters;
  if (const QScreen* screen = AWindow->screen()) width = std::min(width, screen->availableSize().width() * 4 / 5);
  return std::max(width, kMinWidth);
}

// The text is not passed through Caption, because a label without a buddy shows "&" as it is.
QLabel* Heading(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setWordWrap(true);
  return label;
}

// Swallows Enter in the path field (so it does not press OK) and runs
// `onEnter` instead.
class TEnterFilter : public QObject {
 public:
  // The parent owns the filter, so it goes away together with the watched field.
  TEnterFilter(QObject* AParent, std::function<void()> AOnEnter) : QObject(AParent), OnEnter_(std::move(AOnEnter)) {}
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(AEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OnEnter_();
        // Returning true ends the handling of the key here. Otherwise the dialog would get it and
        // press its default button.
        return true;
      }
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  std::function<void()> OnEnter_;
};

// OK: accepted only when the pattern is acceptable.
class TDirSelectWindow : public QDialog {
 public:
  std::function<bool()> CanAccept;
  // Stays open when CanAccept refuses. Without a CanAccept function, OK is accepted.
  void accept() override {
    if (!CanAccept || CanAccept()) QDialog::accept();
  }
};

}  // namespace

// The kind of dialog is fixed here for the object's life, while FilterOptions and the captions may
// still be changed before Execute.
TDirSelectDialog::TDirSelectDialog(bool AFileSearchDialog)
    : FilterOptions(AFileSearchDialog ? dsfoCollapsible : dsfoNone), FileSearchDialog_(AFileSearchDialog) {
  StrCaption = AFileSearchDialog ? "Add Files from Folder" : "Select Directory";
}

// Deletes a window that still exists, since its handlers hold this object's pointer. After a
// finished Execute the pointer is null and nothing happens.
TDirSelectDialog::~TDirSelectDialog() { delete Window_.data(); }

bool TDirSelectDialog::Execute() {
  // While a window exists, no second one is built.
  if (Window_) return Window_->exec() == QDialog::Accepted;
  Build();
  Shown();
  const bool ok = Window_->exec() == QDialog::Accepted;
  // Window_ is a QPointer and turns null if the window is destroyed while exec runs.
  if (Window_) {
    // The width the options button added is not the user's.
    const bool widened = OptionsButton_->isHidden() && SidePanel_->isVisibleTo(Window_) && FilterOptions != dsfoVisible;
    // Kept after Cancel as well. A window opened at 600 and widened to 800 by the options button
    // is remembered as 600, otherwise it would grow with each use of the button. The test uses
    // isVisibleTo because the window itself is already hidden by now.
    RememberedSize = QSize(Window_->width() - (widened ? kSidePanelWidth : 0), Window_->height());
  }
  // The controls go with the window, so PathEdit_, Tree_ and the other plain pointers must not be
  // used until the next Build sets them.
  delete Window_.data();
  return ok;
}

// Creates the controls with their starting values from the properties. The handlers are connected
// at the end, after the values are set, so the filling does not write back. Most button and
// subfolder captions are left to Shown.
void TDirSelectDialog::Build() {
  auto* window = new TDirSelectWindow;
  window->CanAccept = [this] { return RegExAcceptable(); };
  Window_ = window;
  window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  window->resize(RememberedSize.isValid() ? RememberedSize : QSize(OpeningWidth(window), kHeight));
  window->setMinimumSize(kMinWidth, 350);
  auto* main = new QVBoxLayout(window);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  // Top panel: path field and subfolder check box.
  auto* top = new QVBoxLayout;
  top->setContentsMargins(10, 10, 10, 0);
  top->setSpacing(6);
  PathEdit_ = new TLeftToRightEdit(window);
  PathEdit_->setObjectName("path");
  top->addWidget(PathEdit_);
  TopSubDirs_ = new TCheckBoxML(window);
  TopSubDirs_->setObjectName("topSubDirs");
  TopSubDirs_->setChecked(SearchSubDirs);
  top->addWidget(TopSubDirs_);
  main->addLayout(top);
  main->addSpacing(10);

  // Middle panel: the tree, and the side panel at the far edge (mirrored
  // with the reading order by the layout).
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(10, 0, 0, 0);
  middle->setSpacing(0);
  Tree_ = new TDirTreeView(window);
  Tree_->setObjectName("tree");
  // Must come before Shown sets the path, because SetPath behaves differently with multiple
  // selection.
  Tree_->SetMultiSelect(MultiSelect);
  middle->addWidget(Tree_, 1);
  middle->addSpacing(10);

  SidePanel_ = new QWidget(window);
  SidePanel_->setObjectName("side");
  SidePanel_->setMinimumWidth(100);
  // The width the options button adds: the tree keeps the rest, and long
  // captions wrap.
  SidePanel_->setMaximumWidth(200);
  auto* side = new QVBoxLayout(SidePanel_);
  side->setContentsMargins(0, 0, 10, 0);
  side->setSpacing(5);
  // Keeps the gap between groups away from the top of the panel.
  bool first = true;
  auto addHeading = [&](const std::string& text) {
    if (!first) side->addSpacing(15);
    first = false;
    side->addWidget(Heading(text, SidePanel_));
  };
  auto addCheck = [&](const char* name, const std::string& text, bool checked) {
    auto* box = new TCheckBoxML(Caption(text), SidePanel_);
    box->setObjectName(name);
    box->setChecked(checked);
    side->addWidget(box);
    return box;
  };
  addHeading(StrName);
  auto* nameEdit = new QLineEdit(Q(FilterNameStr), SidePanel_);
  nameEdit->setObjectName("name");
  side->addWidget(nameEdit);
  QCheckBox* matchCase = addCheck("matchCase", StrMatchCase, FilterNameMatchCase);
  QCheckBox* regex = addCheck("regex", StrInterpretAsRegex, FilterNameIsRegEx);
  QLineEdit* extEdit = nullptr;
  // Without a general list the extensions are typed freely; with one they are offered as options
  // to check. extEdit stays null in the second case.
  if (FilterExtensionGeneral.empty()) {
    addHeading(StrExtension);
    extEdit = new QLineEdit(Q(FilterExtensionCurrent), SidePanel_);
    extEdit->setObjectName("extension");
    extEdit->setToolTip(Q(StrFilterDesMultiCommaSemicolon));
    side->addWidget(extEdit);
  } else {
    addHeading(StrFormat);
    auto* formats = new TOptionsPanel(SidePanel_);
    formats->setObjectName("formats");
    formats->SetColumns(3);
    // OnChange is attached after this, so setting up the options cannot overwrite
    // FilterExtensionCurrent.
    formats->SetOptionsFromText(FilterExtensionCurrent, FilterExtensionGeneral);
    formats->OnChange = [this](TOptionsPanel* p) { FilterExtensionCurrent = p->GetCheckedText(","); };
    side->addWidget(formats);
  }
  addHeading(StrOptionen);
  SideSubDirs_ = addCheck("sideSubDirs", StrSearchSubDirs, SearchSubDirs);
  QCheckBox* hidden = addCheck("hidden", StrIncludeHiddenFilesAndFolders, AddHiddenFiles);
  QCheckBox* onlyText = addCheck("onlyText", StrOnlyTextFiles, AddOnlyTextFiles);
  // The box is built even when it is not offered; AddOnlyTextFiles then keeps the caller's value.
  onlyText->setVisible(ShowOptionOnlyTextFiles);
  side->addStretch(1);
  middle->addWidget(SidePanel_);
  main->addLayout(middle, 1);

  // Button panel: Cancel, OK at the start; the options button at the end.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 10, 10, 10);
  buttons->setSpacing(6);
  auto* cancel = new QPushButton(window);
  // Shown looks up "cancel" and "ok" by these object names and uses the results unchecked, so the
  // names must match there.
  cancel->setObjectName("cancel");
  // Push buttons in a dialog are auto-default, and one with the focus would take over Enter.
  // Switching this off here and on the options button leaves OK as the default.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(window);
  ok->setObjectName("ok");
  ok->setDefault(true);
  OptionsButton_ = new QPushButton(window);
  OptionsButton_->setObjectName("options");
  OptionsButton_->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  buttons->addStretch(1);
  buttons->addWidget(OptionsButton_);
  main->addLayout(buttons);

  // Which options show.
  OptionsButton_->setVisible(FileSearchDialog_ && FilterOptions != dsfoVisible);
  TopSubDirs_->setVisible(FileSearchDialog_ && FilterOptions != dsfoVisible);
  SidePanel_->setVisible(FileSearchDialog_ && FilterOptions == dsfoVisible);

  QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
  // accept is virtual, so this reaches TDirSelectWindow::accept and with it the check of the
  // pattern.
  QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
  // Works in one direction: the button hides itself, and the panel stays until the window closes.
  // Execute recognizes the widening by exactly this state.
  QObject::connect(OptionsButton_, &QPushButton::clicked, window, [this] {
    Window_->resize(Window_->width() + kSidePanelWidth, Window_->height());
    TopSubDirs_->hide();
    SidePanel_->show();
    OptionsButton_->hide();
  });
  auto syncSubDirs = [this](QCheckBox* other, bool on) {
    SearchSubDirs = on;
    // Without the blocker, the other box would report its change and call back here.
    const QSignalBlocker block(other);
    other->setChecked(on);
  };
  // The handlers outlive Build, so syncSubDirs is captured by value. Having the window as context
  // ends the connections with it.
  QObject::connect(TopSubDirs_, &QCheckBox::toggled, window, [this, syncSubDirs](bool on) { syncSubDirs(SideSubDirs_, on); });
  QObject::connect(SideSubDirs_, &QCheckBox::toggled, window, [this, syncSubDirs](bool on) { syncSubDirs(TopSubDirs_, on); });
  QObject::connect(matchCase, &QCheckBox::toggled, window, [this](bool on) { FilterNameMatchCase = on; });
  QObject::connect(regex, &QCheckBox::toggled, window, [this](bool on) { FilterNameIsRegEx = on; });
  QObject::connect(hidden, &QCheckBox::toggled, window, [this](bool on) { AddHiddenFiles = on; });
  QObject::connect(onlyText, &QCheckBox::toggled, window, [this](bool on) { AddOnlyTextFiles = on; });
  QObject::connect(nameEdit, &QLineEdit::textChanged, window,
                   [this](const QString& t) { FilterNameStr = t.toStdString(); });
  if (extEdit != nullptr)
    QObject::connect(extEdit, &QLineEdit::textChanged, window,
                     [this](const QString& t) { FilterExtensionCurrent = t.toStdString(); });
  // Enter applies the text even when it has not changed, for which textChanged would not fire.
  // This finds a folder that was created after its path had been typed.
  PathEdit_->installEventFilter(new TEnterFilter(PathEdit_, [this] { ApplyTextToTree(PathBytes(PathEdit_->text())); }));
}

void TDirSelectDialog::Shown() {
  QDialog* window = Window_;
  // The handlers are attached only after the first filling.
  Tree_->FillRoots();
  // Needs the top nodes from FillRoots, as SetPath starts its search from them.
  Tree_->SetPath(SelectedDir_);
  // The starting folder is shown even if the tree could not find it.
  PathEdit_->setText(PathText(SelectedDir_));
  // An empty list goes with a single folder in SelectedDir_. If the user presses OK without
  // changing anything, that is the result.
  SelectedDirs_.clear();
  QObject::connect(PathEdit_, &QLineEdit::textChanged, window, [this] { PathTextChanged(); });
  Tree_->OnSelectionChanged = [this](TDirTreeView*) {
    if (!ApplyingText_) TreeSelectionChanged();
  };

  window->setWindowTitle(Q(StrCaption));
  TopSubDirs_->setText(Caption(StrSearchSubDirs));
  SideSubDirs_->setText(Caption(StrSearchSubDirs));
  auto* ok = window->findChild<QPushButton*>("ok");
  auto* cancel = window->findChild<QPushButton*>("cancel");
  ok->setText(Caption(StrOk));
  cancel->setText(Caption(StrCancel));
  OptionsButton_->setText(Caption(StrFilter + "..."));
  // The width after fitting becomes the minimum, so the layout cannot squeeze a longer caption.
  for (QPushButton* b : {ok, cancel, OptionsButton_}) {
    FitControlWidthToCaption(b, b->fontMetrics(), 75, 13);
    b->setMinimumWidth(b->width());
  }
  // While the field has the focus, TreeSelectionChanged leaves its text alone.
  PathEdit_->setFocus();
}

void TDirSelectDialog::ApplyTextToTree(const std::string& AText) {
  // The selection this causes must not write back into the path field (the
  // tree's own signals stay on: expanding loads the subfolders).
  ApplyingText_ = true;
  // SetPath leaves the selection as it is for a path it cannot find, so without this the previous
  // folder would stay selected. With several paths it also gives the collecting an empty start.
  Tree_->clearSelection();
  if (MultiSelect && AText.find(MultiSelectSeparator) != std::string::npos) {
    TStrArray parts;
    Explode(parts, std::string(1, MultiSelectSeparator), AText);
    // Each call adds one node, as the tree is in multiple selection here. "/a|/b" with the
    // separator "|" selects both folders.
    for (const auto& p : parts) Tree_->SetPath(TrimSides(p, true, true));
  } else {
    Tree_->SetPath(AText.empty() || AText.back() == '/' ? AText : AText + "/");
  }
  ApplyingText_ = false;
}

void TDirSelectDialog::PathTextChanged() {
  const std::string text = PathBytes(PathEdit_->text());
  // Nothing is searched again when the tree already stands on this folder.
  if (text != Tree_->Path()) ApplyTextToTree(text);
  if (MultiSelect && text.find(MultiSelectSeparator) != std::string::npos) {
    TStrArray parts, kept;
    Explode(parts, std::string(1, MultiSelectSeparator), text);
    // Blank parts are left out, so "/a||/b" gives two folders and SelectedDir_ becomes "/a".
    for (auto& p : parts)
      if (!TrimSides(p, true, true).empty()) kept.push_back(p);
    // Has to read the first entry before the next line moves the list away.
    SelectedDir_ = kept.empty() ? std::string() : kept.front();
    SelectedDirs_ = std::move(kept);
    return;
  }
  // The text is taken as typed, whether or not the tree has found such a folder.
  SelectedDir_ = text;
  SelectedDirs_.clear();
}

// Carries a selection made in the tree over to the field and the results. With MultiSelect the
// field gets the paths joined by the separator, such as "/a|/b".
void TDirSelectDialog::TreeSelectionChanged() {
  const std::string p = Tree_->Path();
  std::string display = p;
  if (MultiSelect) {
    const TStrArray paths = Tree_->Paths();
    display.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
      if (i > 0) display += MultiSelectSeparator;
      display += paths[i];
    }
  }
  // A field with the focus is being typed in, and replacing its text would disturb that. The
  // results then stay as PathTextChanged set them.
  if (display == PathBytes(PathEdit_->text()) || PathEdit_->hasFocus()) return;
  {
    // Otherwise PathTextChanged would run and could clear and rebuild the selection the user has
    // just made.
    const QSignalBlocker block(PathEdit_);
    PathEdit_->setText(PathText(display));
  }
  // This is the tree's current folder, whereas SelectedDirs_ follows tree order, so with several
  // folders it need not be the first entry.
  SelectedDir_ = p;
  SelectedDirs_ = MultiSelect ? Tree_->Paths() : TStrArray{p};
}

bool TDirSelectDialog::RegExAcceptable() {
  // The pattern matters only in a file search with the box checked. An empty pattern passes
  // without being compiled.
  if (!FileSearchDialog_ || !FilterNameIsRegEx || FilterNameStr.empty()) return true;
  std::string error;
  if (NameFilterRegExCompiles(FilterNameStr, FilterNameMatchCase, error)) return true;
  // The window is the parent of the message and remains open behind it, because returning false
  // makes accept do nothing more.
  ShowMessageBox(TMessageKind::Warning, StrError, StrRegularExpression + ":\n" + SprResReasonText(error), Window_);
  return false;
}

// The base constructor has set the default captions by now, and LoadTexts replaces them where the
// table offers texts.
TDirSelectDialogSpr::TDirSelectDialogSpr(bool AFileSearchDialog) : TDirSelectDialog(AFileSearchDialog) {
  LoadTexts();
}

void TDirSelectDialogSpr::LoadTexts() {
  // With an empty table the built-in English captions stay.
  if (SprResTexts.empty()) return;
  // Build and Shown copy the captions into the controls, so a change of language has to be loaded
  // before Execute to appear in the window.
  StrCaption = SprResText(FileSearchDialog() ? 460 : 450);
  StrSearchSubDirs = SprResText(274);
  StrOk = SprResText(157);
  StrCancel = SprResText(165);
  StrFilter = SprResText(79);
  StrName = SprResText(204);
  StrInterpretAsRegex = SprResText(94);
  StrExtension = SprResText(260);
  StrFilterDesMultiCommaSemicolon = SprResText(81);
  StrOptionen = SprResText(24);
  StrIncludeHiddenFilesAndFolders = SprResText(298);
  StrFormat = SprResText(256);
  StrMatchCase = SprResText(91);
  StrError = SprResText(7);
  StrRegularExpression = SprResText(95);
}
