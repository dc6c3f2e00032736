/*
 * Builds a modeless, tabbed settings dialog from the control records of a TSettingsObj and carries
 * values both ways between records and widgets. The constructor creates the pages first and then
 * fills in their texts. Widgets are found again later by object name, a type prefix plus the
 * record's number. User edits go through CustomControlChange, which updates the record and calls
 * the settings object's callback, while RefreshControl copies a record into its widget.
 * Refreshing_ is shared by both directions and keeps a refresh from being taken for an edit.
 * Retext works from text numbers stored as widget properties, so a language change needs no
 * rebuild.
 */
#include "shell/settings/KOBSettingsObjectWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <type_traits>

#include "components/common/KOBControlHelpers.h"
#include "components/common/SprConstsQt.h"
#include "components/controls/CodePageComboBox.h"
#include "components/controls/EditWithButton.h"
#include "components/controls/PaddingButton.h"
#include "components/controls/ValueComboBoxes.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/panels/HTMLPanel.h"
#include "filelist/FileListView.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "shell/KOBSystemIntegrationDialogsSpr.h"
#include "shell/settings/KOBSettingsObject.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// The interface-text number and suffix a widget shows, for re-texting.
constexpr const char* kTextID = "vrn_textid";
// Kept apart from the text number so that an ending such as "..." is put back each time Retext
// fetches the caption again.
constexpr const char* kTextSuffix = "vrn_textsuffix";
// The help page a help panel links to.
constexpr const char* kHelpPage = "vrn_helppage";

// By the stored number of the type.
constexpr const char* kTypeNames[] = {
    "ctHeader", "ctLabel", "ctCheckBox", "ctRadioButton", "ctEdit", "ctEditTextTop", "ctEditTextLeft", "ctComboBox",
    "ctComboBoxTextTop", "ctComboBoxTextLeft", "ctTextInputButton", "ctButton", "ctRadioGroup", "ctRadioGroupItem",
    "ctColorEditTextTop", "ctColorEditTextLeft", "ctFontNameEditTextTop", "ctFontNameEditTextLeft",
    "ctCodePageComboBoxTextTop", "ctCodePageComboBoxTextLeft", "ctFontStyleComboBoxTextLeft",
    "ctFontStyleComboBoxTextTop", "ctAlignmentComboBoxTextTop", "ctAlignmentComboBoxTextLeft",
    "ctAlignmentVerticalComboBoxTextTop", "ctAlignmentVerticalComboBoxTextLeft", "ctResetButton", "ctObjectButton",
    "ctCharCheckBox"};
// Upper bound for a usable type: with the 29 names above, the types 0 to 28 pass the check in
// BuildCustomPage. A new type needs its name at the matching position, or it is skipped there.
constexpr int32_t kTypeCount = static_cast<int32_t>(std::size(kTypeNames));

// These types get a separate caption label in a row of its own over the editor. MakeCustomControl
// uses the answer to create the label, BuildCustomPage to lay out the two rows.
bool LabelAbove(TSettingsObjControlType AType) {
  switch (AType) {
    case ctEditTextTop:
    case ctComboBoxTextTop:
    case ctColorEditTextTop:
    case ctFontNameEditTextTop:
    case ctCodePageComboBoxTextTop:
    case ctFontStyleComboBoxTextTop:
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextTop:
      return true;
    default:
      return false;
  }
}

// Here the separate caption label shares the editor's row. No type is in both lists; a type in
// neither, such as ctEdit or ctComboBox, gets no separate label.
bool LabelLeft(TSettingsObjControlType AType) {
  switch (AType) {
    case ctEditTextLeft:
    case ctComboBoxTextLeft:
    case ctColorEditTextLeft:
    case ctFontNameEditTextLeft:
    case ctCodePageComboBoxTextLeft:
    case ctFontStyleComboBoxTextLeft:
    case ctAlignmentComboBoxTextLeft:
    case ctAlignmentVerticalComboBoxTextLeft:
      return true;
    default:
      return false;
  }
}

// The name prefix of a type's control; empty for the group, which has none.
const char* Prefix(TSettingsObjControlType AType) {
  switch (AType) {
    case ctHeader:
    case ctLabel:
      return "la";
    case ctCheckBox:
    case ctCharCheckBox:
      return "cb";
    case ctRadioButton:
    case ctRadioGroupItem:
      return "rb";
    case ctEdit:
    case ctEditTextTop:
    case ctEditTextLeft:
      return "ed";
    case ctComboBox:
    case ctComboBoxTextTop:
    case ctComboBoxTextLeft:
      return "co";
    case ctTextInputButton:
    case ctButton:
    case ctResetButton:
    case ctObjectButton:
      return "bt";
    case ctColorEditTextTop:
    case ctColorEditTextLeft:
      return "ce";
    case ctFontNameEditTextTop:
    case ctFontNameEditTextLeft:
      return "fe";
    case ctCodePageComboBoxTextTop:
    case ctCodePageComboBoxTextLeft:
      return "cp";
    case ctFontStyleComboBoxTextLeft:
    case ctFontStyleComboBoxTextTop:
      return "fs";
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentComboBoxTextLeft:
      return "ac";
    case ctAlignmentVerticalComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextLeft:
      return "av";
    default:
      return "";
  }
}

// This name is the only link RefreshControl and CustomControlChange use to get from a record to
// its widget. It must give the same string as the names set in MakeCustomControl and
// BuildSavePage; for example, a check box with number 12 is "cb12".
QString ControlName(const TSettingsObjControl& AControl) {
  return QString::fromStdString(Prefix(AControl.ControlType) + std::to_string(AControl.ControlID));
}

// For buttons and tabs, where Qt reads a single "&" as the mark of a shortcut key: "Load & Save"
// has to be passed as "Load && Save" to show one "&". The suffix is appended after that step and
// is not escaped.
std::string Shown(int32_t AText, const std::string& ASuffix) {
  return ReplaceAll(ReplaceAll(SprResText(AText), "\r\n", "\n"), "&", "&&") + ASuffix;
}

// Labels show "&" as it is.
std::string LabelText(int32_t AText, const std::string& ASuffix) {
  return ReplaceAll(SprResText(AText), "\r\n", "\n") + ASuffix;
}

// Returns the widget it was given, so that it can be wrapped around a creating call.
template <typename T>
T* Named(T* AWidget, const std::string& AName, int32_t ATag) {
  AWidget->setObjectName(QString::fromStdString(AName));
  AWidget->setProperty("vrn_tag", ATag);
  return AWidget;
}

// Sets the text at once and also stores its number and suffix as properties. A widget without the
// number property is passed over by Retext and keeps its text when the language changes.
template <typename T>
T* Texted(T* AWidget, const std::string& AName, int32_t AText, const std::string& ASuffix = {}) {
  AWidget->setObjectName(QString::fromStdString(AName));
  AWidget->setProperty(kTextID, AText);
  AWidget->setProperty(kTextSuffix, QString::fromStdString(ASuffix));
  // The static type T decides here at compile time; Retext makes the same choice between the two
  // text forms at run time. Both have to agree, or a caption would change its "&" after the first
  // re-texting.
  if constexpr (std::is_base_of_v<QLabel, T>) AWidget->setText(QString::fromStdString(LabelText(AText, ASuffix)));
  else AWidget->setText(QString::fromStdString(Shown(AText, ASuffix)));
  return AWidget;
}

QLabel* BoldLabel(QLabel* ALabel) {
  QFont f = ALabel->font();
  f.setBold(true);
  ALabel->setFont(f);
  return ALabel;
}

// The label is created without a parent. Adding it to a layout that is already installed on a page
// makes the page its parent, which then deletes it; Label relies on the same thing.
QLabel* Header(QVBoxLayout* ALayout, const std::string& AName, int32_t AText) {
  auto* l = BoldLabel(Texted(new QLabel, AName, AText));
  ALayout->addWidget(l);
  return l;
}

QLabel* Label(QVBoxLayout* ALayout, const std::string& AName, int32_t AText) {
  auto* l = Texted(new QLabel, AName, AText);
  l->setWordWrap(true);
  ALayout->addWidget(l);
  return l;
}

// A button sized to its caption plus the padding; it keeps that size in a row.
TPaddingButton* Button(const std::string& AName, int32_t AText, const std::string& ASuffix, int APaddingHorizontal,
                       int AMinWidth) {
  auto* b = new TPaddingButton;
  b->SetPaddingHorizontal(APaddingHorizontal);
  b->SetPaddingVertical(4);
  b->setMinimumWidth(AMinWidth);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return Texted(b, AName, AText, ASuffix);
}

// The usual button of the fixed pages and of ctButton: 12 pixels of side padding and no minimum
// width. The input, reset and object buttons call Button directly with 13 and 75.
TPaddingButton* FixedButton(const std::string& AName, int32_t AText, const std::string& ASuffix = {}) {
  return Button(AName, AText, ASuffix, 12, 0);
}

// Checks a button without it reporting, also inside an exclusive group
// (where unchecking the checked one is otherwise refused).
void SetChecked(QAbstractButton* AButton, bool AOn) {
  // Callers pass the result of a lookup or a cast straight in, so a widget that was not built ends
  // here without effect.
  if (!AButton) return;
  QButtonGroup* group = AButton->group();
  const bool exclusive = group && group->exclusive();
  // Exclusivity is lifted for unchecking only. When checking, it has to stay on, because it is
  // what clears the button that was checked before.
  if (exclusive && !AOn) group->setExclusive(false);
  {
    // Only this button is silenced. A button that loses its check because this one gains it still
    // emits toggled(false), so the handlers of radio buttons have to cope with an off report
    // during a refresh.
    const QSignalBlocker block(AButton);
    AButton->setChecked(AOn);
  }
  // Turning exclusivity back on does not check anything, so a group can be left with no button
  // checked.
  if (exclusive && !AOn) group->setExclusive(true);
}

}  // namespace

// The settings object is used unchecked here and again in the destructor, so it must not be null
// and must outlive the dialog.
TSOWindow::TSOWindow(TSettingsObj* ASettings, QWidget* AParent) : QDialog(AParent), So_(ASettings) {
  // Closing deletes the dialog, so it has to be created with new, and a pointer to it must not be
  // used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  setMinimumSize(500, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  pc = new QTabWidget(this);
  pc->setObjectName("pc");
  layout->addWidget(pc);
  resize(720, 480);
  // Build has to come first: it adds the tabs with empty captions and the help panels without
  // content, and Retext walks the finished widget tree to fill them in and to work out the
  // window's minimum size.
  Build();
  Retext();
}

TSOWindow::~TSOWindow() {
  // The records live on in the settings object, while the base class destructor deletes the child
  // widgets right after this body. Clearing the pointers keeps the records from pointing at
  // deleted widgets. As in the other loops over records, the first null from Control marks the
  // end.
  for (int32_t id = 0; auto* c = So_->Control(id); ++id) {
    c->Control = nullptr;
    c->LabelControl = nullptr;
  }
}

// Makes an empty page whose tag later tells Retext which caption it gets: custom pages use their
// index from 0 up, the fixed pages 7000 to 7003. The layout is a QVBoxLayout, and Build casts it
// back to that type without a check.
QWidget* TSOWindow::AddPage(const char* AName, int32_t ATag) {
  auto* page = new QWidget;
  page->setObjectName(AName);
  page->setProperty("vrn_tag", ATag);
  auto* l = new QVBoxLayout(page);
  l->setSpacing(So_->ControlArrangementSpaceVerticalBetweenControls);
  l->setContentsMargins(So_->ControlArrangementStartPositionLeft, So_->ControlArrangementStartPositionTop, 12, 12);
  pc->addTab(page, QString());
  return page;
}

void TSOWindow::Build() {
  // The name is "tab" plus the index, which ShowPage puts together again to find the page. The
  // temporary string behind c_str() lives until the whole call is done, and AddPage has copied it
  // into the object name by then.
  for (int32_t t = 0; t < So_->CustomTabCount(); ++t)
    BuildCustomPage(t, static_cast<QVBoxLayout*>(AddPage(("tab" + std::to_string(t)).c_str(), t)->layout()));
  if (So_->TabCodePage) BuildCodePage(static_cast<QVBoxLayout*>(AddPage("tab_codepage", 7000)->layout()));
  // The four switches share one page; it exists as soon as one of them is on, and
  // BuildSystemIntegration leaves out the sections that are off.
  if (So_->TabFileAssociations || So_->TabAutoStart || So_->TabContextMenu || So_->TabProgramShortCut)
    BuildSystemIntegration(static_cast<QVBoxLayout*>(AddPage("tab_systemintegration", 7003)->layout()));
  if (So_->TabLanguage) BuildLanguagePage(static_cast<QVBoxLayout*>(AddPage("tab_lang", 7001)->layout()));
  if (So_->TabSaveSettings) BuildSavePage(static_cast<QVBoxLayout*>(AddPage("tab_save", 7002)->layout()));
  // The stretch at the end of each page takes up the spare height, so the controls stay together
  // at the top. It is added after all the pages are filled so that it comes last.
  for (int i = 0; i < pc->count(); ++i) static_cast<QVBoxLayout*>(pc->widget(i)->layout())->addStretch(1);
}

// ---------------------------------------------------------------- Custom pages

QWidget* TSOWindow::MakeCustomControl(TSettingsObjControl& AControl, QWidget* APage, QButtonGroup*& APageRadios) {
  // The number serves for the widget's name and also, in the handlers, for So_->Control(id). It
  // therefore has to equal the record's position in the settings object.
  const int32_t id = AControl.ControlID;
  const TSettingsObjControlType type = AControl.ControlType;
  const std::string name = Prefix(type) + std::to_string(id);
  // Captures the number and not the record, so that the record is looked up afresh at each change.
  // The flag is tested when the change happens, which covers setters that report even when the
  // code calls them.
  const auto changed = [this, id] {
    if (!Refreshing_) CustomControlChange(id);
  };
  QWidget* control = nullptr;
  switch (type) {
    case ctHeader:
      control = BoldLabel(Texted(new QLabel(APage), name, AControl.CaptionTextID));
      break;
    case ctLabel: {
      auto* l = Texted(new QLabel(APage), name, AControl.CaptionTextID);
      l->setWordWrap(true);
      control = l;
      break;
    }
    case ctCheckBox:
    case ctCharCheckBox: {
      auto* box = Texted(new QCheckBox(APage), name, AControl.CaptionTextID);
      if (type == ctCheckBox) {
        connect(box, &QCheckBox::toggled, this, changed);
      } else {
        // Such a box has no value of its own to report. Its click edits the linked control's text,
        // so it goes to CharCheckBoxClick and not to CustomControlChange.
        connect(box, &QCheckBox::toggled, this, [this, id] {
          if (!Refreshing_) CharCheckBoxClick(id);
        });
      }
      control = box;
      break;
    }
    case ctRadioButton:
    case ctRadioGroupItem: {
      auto* rb = Texted(new QRadioButton(APage), name, AControl.CaptionTextID);
      // Plain radio buttons of a page exclude each other; a group's members
      // only each other.
      QButtonGroup*& group = APageRadios;
      QButtonGroup* own = nullptr;
      // Radio buttons with the same parent would otherwise form one exclusive set, so the sets
      // have to be real groups. Members with GroupIndex 4 all find or create "group4" on this page
      // and leave the plain radio buttons alone.
      if (type == ctRadioGroupItem) {
        const QString groupName = QString("group%1").arg(AControl.GroupIndex);
        own = APage->findChild<QButtonGroup*>(groupName);
        if (!own) {
          own = new QButtonGroup(APage);
          own->setObjectName(groupName);
        }
      } else {
        // Created with the first plain radio button of the page and handed back through the
        // reference, so the later ones join the same group.
        if (!group) group = new QButtonGroup(APage);
        own = group;
      }
      own->addButton(rb);
      // A change of choice toggles two buttons. Only the one switched on reports, so that one
      // click gives one change.
      connect(rb, &QRadioButton::toggled, this, [this, id](bool AOn) {
        if (AOn && !Refreshing_) CustomControlChange(id);
      });
      control = rb;
      break;
    }
    case ctEdit:
    case ctEditTextTop:
    case ctEditTextLeft: {
      auto* edit = new QLineEdit(APage);
      connect(edit, &QLineEdit::textChanged, this, changed);
      control = edit;
      break;
    }
    case ctComboBox:
    case ctComboBoxTextTop:
    case ctComboBoxTextLeft: {
      auto* box = new QComboBox(APage);
      TakeWheelOnlyWithFocus(box);
      // Editable, so the items are suggestions: the user can type other text, and RefreshControl
      // can show a stored value that is not in the list.
      box->setEditable(true);
      {
        const QSignalBlocker block(box);
        box->clear();
        for (const auto& item : AControl.Items) box->addItem(QString::fromStdString(item));
      }
      connect(box, &QComboBox::currentTextChanged, this, changed);
      control = box;
      break;
    }
    case ctTextInputButton:
    case ctResetButton:
    case ctObjectButton: {
      auto* b = Button(name, AControl.CaptionTextID, {}, 13, 75);
      if (type == ctTextInputButton) {
        connect(b, &QPushButton::clicked, this, [this, id] { TextInputButtonClick(id); });
      } else if (type == ctResetButton) {
        connect(b, &QPushButton::clicked, this, [this, id] { ResetButtonClick(id); });
      } else {
        // The pointer is taken over when the page is built, so the linked object has to exist for
        // as long as the button can be clicked. A null pointer or an object of another class makes
        // the click do nothing.
        QObject* target = AControl.LinkedObject;
        connect(b, &QPushButton::clicked, this, [target] {
          if (auto* list = dynamic_cast<TFileListView*>(target)) list->ShowColumnsDialog();
        });
      }
      b->setParent(APage);
      control = b;
      break;
    }
    case ctButton: {
      auto* b = FixedButton(name, AControl.CaptionTextID);
      b->setParent(APage);
      // Goes straight to the settings object's callback with the button's number; no record value
      // is read or written. The callback is tested at the click, so it may also be set after the
      // dialog was built.
      connect(b, &QPushButton::clicked, this, [this, id] {
        if (So_->OnButtonClick) So_->OnButtonClick(So_, id);
      });
      control = b;
      break;
    }
    case ctColorEditTextTop:
    case ctColorEditTextLeft: {
      auto* edit = new TColorEdit(APage);
      // These editors report through an OnChange member instead of a Qt signal. The sender is
      // dropped and the shared handler called, so the Refreshing_ test applies here too.
      edit->OnChange = [changed](TColorEdit*) { changed(); };
      control = edit;
      break;
    }
    case ctFontNameEditTextTop:
    case ctFontNameEditTextLeft: {
      auto* edit = new TFontNameEditSpr(APage);
      edit->OnChange = [changed](TFontNameEditSpr*) { changed(); };
      control = edit;
      break;
    }
    case ctCodePageComboBoxTextTop:
    case ctCodePageComboBoxTextLeft: {
      auto* box = new TCodePageComboBox(APage);
      box->OnChange = [changed](TCodePageComboBox*) { changed(); };
      control = box;
      break;
    }
    case ctFontStyleComboBoxTextLeft:
    case ctFontStyleComboBoxTextTop: {
      auto* box = new TFontStyleComboBoxSpr(APage);
      box->OnChange = [changed](QComboBox*) { changed(); };
      control = box;
      break;
    }
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentComboBoxTextLeft: {
      auto* box = new TAlignmentComboBox(APage);
      box->OnChange = [changed](QComboBox*) { changed(); };
      control = box;
      break;
    }
    case ctAlignmentVerticalComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextLeft: {
      auto* box = new TAlignmentVerticalComboBox(APage);
      box->OnChange = [changed](QComboBox*) { changed(); };
      control = box;
      break;
    }
    // A ctRadioGroup ends here because it has no widget: its record only holds the choice that its
    // member buttons show. Nothing has been stored in the record at this point, and the caller
    // skips a null result.
    default:
      return nullptr;
  }
  // The editors and boxes created without Texted get their object name only here. Without it
  // findChild would not find them, and neither refreshing nor reading them would work.
  Named(control, name, id);
  AControl.Control = control;
  // The label is only created and remembered here; BuildCustomPage places it. Its name "la" plus
  // the number cannot clash with a header or label record, since those have other numbers and no
  // separate caption.
  if (LabelAbove(type) || LabelLeft(type)) {
    auto* label = Named(Texted(new QLabel(APage), "la" + std::to_string(id), AControl.CaptionTextID), "la" + std::to_string(id), id);
    label->setBuddy(control);
    AControl.LabelControl = label;
  }
  return control;
}

// Goes through the records in order and fills horizontal rows from left to right. A control starts
// a new row unless its record says Beside, so the order of the records is the order on the page.
void TSOWindow::BuildCustomPage(int32_t ATab, QVBoxLayout* ALayout) {
  QWidget* page = ALayout->parentWidget();
  QButtonGroup* pageRadios = nullptr;
  QHBoxLayout* row = nullptr;
  bool rowHasStretch = false;
  bool first = true;
  // Each row starts out with a stretch at its end that pushes the controls to the left.
  // rowHasStretch describes the current row only and has to be set together with it.
  const auto newRow = [&](int32_t AIndent) {
    row = new QHBoxLayout;
    row->setSpacing(7);
    ALayout->addLayout(row);
    if (AIndent > 0) row->addSpacing(AIndent);
    row->addStretch(1);
    rowHasStretch = true;
  };
  const auto add = [&](QWidget* AWidget, bool AStretch) {
    // A widget that is to fill the row must not share the space with the trailing stretch, so that
    // is removed first. takeAt hands over ownership of the item, hence the delete.
    if (AStretch && rowHasStretch) {
      delete row->takeAt(row->count() - 1);
      rowHasStretch = false;
    }
    // While the stretch is there, a widget goes in just before it: a row of indent and stretch has
    // two items, so the first widget is inserted at index 1. Once the stretch is gone, widgets are
    // appended.
    row->insertWidget(rowHasStretch ? row->count() - 1 : row->count(), AWidget, AStretch ? 1 : 0);
  };
  for (int32_t id = 0; TSettingsObjControl* c = So_->Control(id); ++id) {
    // The range test also protects the index into kTypeNames below. Records of the storage tab are
    // not handled here but in BuildSavePage.
    if (!c->InUse || c->TabIndex != ATab || c->ControlType < 0 || c->ControlType >= kTypeCount) continue;
    const TSettingsObjControlType type = c->ControlType;
    if (LabelAbove(type) && c->Beside) {
      // Such an editor always starts its own two rows; it is left out.
      if (So_->ShowNote) So_->ShowNote(std::string(kTypeNames[type]) + " AddBeside Not Implemented");
      continue;
    }
    // Sets a new section apart from the one before it. The first control of a page needs no gap
    // above it, and an indented header counts as part of the section it stands in.
    if (type == ctHeader && !first && c->Indent == 0) ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
    QWidget* w = MakeCustomControl(*c, page, pageRadios);
    // Happens for a group record, which leaves the current row and the first flag as they were; a
    // Beside control after it still joins the row before it.
    if (!w) continue;
    first = false;
    // A Width of -1 means fill the row, but only for the plain editors and those with the caption
    // above; a label fills it with 0. So a ctEdit with -1 stretches, with 200 it is fixed at 200
    // pixels, and a ctComboBoxTextLeft with -1 keeps its natural size.
    const bool stretch = (c->Width == -1 && (type == ctEdit || type == ctComboBox || LabelAbove(type))) ||
                         (type == ctLabel && c->Width == 0);
    if (c->Width > 0) w->setFixedWidth(c->Width);
    if (LabelAbove(type)) {
      // Caption and editor use the same indent so that they line up. Afterwards the current row is
      // the editor's, so a following Beside control stands next to the editor and not next to its
      // caption.
      newRow(c->Indent);
      add(c->LabelControl, false);
      newRow(c->Indent);
      add(w, stretch);
    } else {
      // If a page begins with a Beside control there is no row to join yet, so it starts one.
      if (!c->Beside || !row) newRow(c->Indent);
      if (LabelLeft(type)) add(c->LabelControl, false);
      add(w, stretch);
    }
    // The page is already part of the dialog, so the lookup by name finds the new widget. Radio
    // items and character boxes read other records, not other widgets, and so do not depend on
    // controls that are built later.
    RefreshControl(*c);
  }
}

// Copies one record into its widget and changes no record. The widget can be missing, for instance
// when its page was not built; the cases below get null from their casts or lookups then and do
// nothing.
void TSOWindow::RefreshControl(const TSettingsObjControl& AControl) {
  if (!AControl.InUse) return;
  // The old state is saved and put back, not just cleared, so that a refresh inside another one
  // does not end the outer one early.
  const bool was = Refreshing_;
  Refreshing_ = true;
  QWidget* w = findChild<QWidget*>(ControlName(AControl));
  const auto linked = [this](int32_t AID) -> const TSettingsObjControl* {
    const TSettingsObjControl* c = So_->Control(AID);
    return c && c->InUse ? c : nullptr;
  };
  switch (AControl.ControlType) {
    case ctCheckBox:
    case ctRadioButton:
      // Only the number 1 counts as on; any other number shows the button unchecked.
      SetChecked(qobject_cast<QAbstractButton*>(w), AControl.ValueInt == 1);
      break;
    case ctRadioGroupItem:
      // An item's state comes from the group's record, whose ValueInt holds the ControlID of the
      // chosen member: if the group holds 12, item 12 is checked and the others are not.
      if (const TSettingsObjControl* group = linked(AControl.GroupIndex))
        SetChecked(qobject_cast<QAbstractButton*>(w), group->ValueInt == AControl.ControlID);
      break;
    case ctRadioGroup:
      // A group is shown through its members. If its number matches none of them, all end up
      // unchecked, which SetChecked makes possible by lifting exclusivity.
      for (int32_t member : AControl.GroupMembers)
        if (const TSettingsObjControl* m = linked(member); m && m->ControlType == ctRadioGroupItem)
          SetChecked(findChild<QAbstractButton*>(ControlName(*m)), member == AControl.ValueInt);
      break;
    case ctEdit:
    case ctEditTextTop:
    case ctEditTextLeft:
      // setText emits textChanged when the text differs. Without Refreshing_ this would come back
      // as a user's edit.
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::fromStdString(AControl.Value));
      break;
    case ctComboBox:
    case ctComboBoxTextTop:
    case ctComboBoxTextLeft:
      if (auto* box = qobject_cast<QComboBox*>(w)) box->setCurrentText(QString::fromStdString(AControl.Value));
      break;
    case ctColorEditTextTop:
    case ctColorEditTextLeft:
      if (auto* edit = dynamic_cast<TColorEdit*>(w)) edit->SetColorAsHexColor(AControl.Value);
      break;
    case ctFontNameEditTextTop:
    case ctFontNameEditTextLeft:
      if (auto* edit = dynamic_cast<TFontNameEditSpr*>(w)) edit->SetFontName(AControl.Value);
      break;
    case ctCodePageComboBoxTextTop:
    case ctCodePageComboBoxTextLeft:
      if (auto* box = dynamic_cast<TCodePageComboBox*>(w)) {
        // An unknown name keeps the box where it is.
        TCodePageID cp = box->CodePage();
        if (TryEncodingFromName(AControl.Value, cp)) box->SetCodePage(cp);
      }
      break;
    case ctFontStyleComboBoxTextLeft:
    case ctFontStyleComboBoxTextTop:
      if (auto* box = dynamic_cast<TFontStyleComboBoxSpr*>(w)) box->SetFontStyleTypeAsInt(AControl.ValueInt);
      break;
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentComboBoxTextLeft:
      // Numbers outside 0 to 2 are shown as left-aligned, so the cast is made only for numbers
      // that were checked.
      if (auto* box = dynamic_cast<TAlignmentComboBox*>(w))
        box->SetAlignment(AControl.ValueInt >= 0 && AControl.ValueInt <= 2 ? static_cast<TAlignment>(AControl.ValueInt)
                                                                           : taLeftJustify);
      break;
    case ctAlignmentVerticalComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextLeft:
      if (auto* box = dynamic_cast<TAlignmentVerticalComboBox*>(w))
        box->SetAlignment(IntToAlignmentVertical(AControl.ValueInt));
      break;
    case ctCharCheckBox:
      // The box mirrors the linked control's text: its own ItemValue holds the characters to look
      // for, and its own Value plays no part.
      if (const TSettingsObjControl* target = linked(AControl.LinkedIndex))
        SetChecked(qobject_cast<QAbstractButton*>(w), ContainsAllChars(target->Value, AControl.ItemValue));
      break;
    default:
      break;
  }
  Refreshing_ = was;
}

// With AFireChange the widget is read back after the refresh, so the record ends up with what the
// widget accepted, and the callback gets that same value.
void TSOWindow::RefreshDialogControl(int32_t AID, bool AFireChange) {
  const TSettingsObjControl* c = So_->Control(AID);
  if (!c || !c->InUse) return;
  RefreshControl(*c);
  if (AFireChange) CustomControlChange(AID);
}

// Reads the widget, stores the result in the record and then calls the callback. If there is no
// valid value, the record stays as it was, but the callback is still called, with kInputCancelled
// as text and 0 as number.
void TSOWindow::CustomControlChange(int32_t AID) {
  TSettingsObjControl* c = So_->Control(AID);
  if (!c) return;
  QWidget* w = findChild<QWidget*>(ControlName(*c));
  std::string text = kInputCancelled;  // no value
  int32_t number = 0;
  bool found = false;
  const auto take = [&](std::string AText, int32_t ANumber) {
    text = std::move(AText);
    number = ANumber;
    found = true;
  };
  // A typed number, else the control's default number.
  const auto typed = [&](const std::string& AText) {
    int32_t v = c->DefaultInt;
    // The text is stored as typed in either case. With a DefaultInt of 5, "12" gives the number 12
    // and "abc" gives 5.
    SettingsTextIsInt(AText, v);
    take(AText, v);
  };
  switch (c->ControlType) {
    case ctCheckBox:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) take(b->isChecked() ? "1" : "0", b->isChecked() ? 1 : 0);
      break;
    case ctRadioButton:
    case ctRadioGroupItem:
      // An unchecked button counts as having no value, so its record is left alone.
      if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isChecked()) take("1", 1);
      break;
    case ctEdit:
    case ctEditTextTop:
    case ctEditTextLeft:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) typed(edit->text().toStdString());
      break;
    case ctComboBox:
    case ctComboBoxTextTop:
    case ctComboBoxTextLeft:
      if (auto* box = qobject_cast<QComboBox*>(w)) typed(box->currentText().toStdString());
      break;
    case ctColorEditTextTop:
    case ctColorEditTextLeft:
      // While a colour is being typed it can be incomplete. Until IsHTMLColor accepts it, the
      // record keeps the last valid colour.
      if (auto* edit = dynamic_cast<TColorEdit*>(w); edit && IsHTMLColor(edit->ColorAsHexColor()))
        take(edit->ColorAsHexColor(), static_cast<int32_t>(edit->ColorAsTColor()));
      break;
    case ctFontNameEditTextTop:
    case ctFontNameEditTextLeft:
      if (auto* edit = dynamic_cast<TFontNameEditSpr*>(w)) take(edit->FontName(), 0);
      break;
    case ctFontStyleComboBoxTextLeft:
    case ctFontStyleComboBoxTextTop:
      if (auto* box = dynamic_cast<TFontStyleComboBoxSpr*>(w))
        take(box->FontStyleTypeAsString(), box->FontStyleTypeAsInt());
      break;
    case ctCodePageComboBoxTextTop:
    case ctCodePageComboBoxTextLeft:
      if (auto* box = dynamic_cast<TCodePageComboBox*>(w)) take(box->CodePageAsString(), box->CodePage());
      break;
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentComboBoxTextLeft:
      if (auto* box = dynamic_cast<TAlignmentComboBox*>(w)) take(box->AlignmentAsText(), box->Alignment());
      break;
    case ctAlignmentVerticalComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextLeft:
      if (auto* box = dynamic_cast<TAlignmentVerticalComboBox*>(w)) take(box->AlignmentAsText(), box->Alignment());
      break;
    case ctTextInputButton:
      // The button shows only its caption, so there is nothing to read from the widget.
      // TextInputButtonClick has put the answer into the record before.
      typed(c->Value);
      break;
    default:
      break;
  }
  int32_t reported = AID;
  if (found) {
    c->Value = text;
    c->ValueInt = number;
    // A choice in a group is reported as a change of the group. If item 12 with ItemValue "left"
    // belongs to group 10, item 12 stores "1" and 1, group 10 stores "left" and 12, and the
    // callback gets 10, "left" and 12. The records of the other members are not touched, so the
    // choice has to be read from the group.
    TSettingsObjControl* group = c->ControlType == ctRadioGroupItem ? So_->Control(c->GroupIndex) : nullptr;
    if (group && group->InUse) {
      group->Value = c->ItemValue;
      group->ValueInt = AID;
      reported = c->GroupIndex;
      text = c->ItemValue;
      number = AID;
    }
  }
  // Called after the records are written, so a callback that looks at the settings object sees the
  // new value.
  if (So_->OnCustomControlChange) So_->OnCustomControlChange(So_, reported, text, number);
}

void TSOWindow::TextInputButtonClick(int32_t AID) {
  TSettingsObjControl* c = So_->Control(AID);
  if (!c || !So_->AskText) return;
  const std::string answer = So_->AskText(c->CaptionTextID, c->PromptTextID, c->Value);
  // Cancelling leaves the record unchanged and reports nothing.
  if (answer == kInputCancelled) return;
  // Has to be stored before the next call, which takes the value for this control type from the
  // record.
  c->Value = answer;
  CustomControlChange(AID);
}

// The record's Value is a comma-separated list of control numbers: with "3,4,7" the controls 3, 4
// and 7 are reset, in that order.
void TSOWindow::ResetButtonClick(int32_t AID) {
  const TSettingsObjControl* c = So_->Control(AID);
  if (!c) return;
  TIntArray ids;
  ExplodeToIntArray(ids, ",", c->Value);
  for (int32_t id : ids) So_->ResetCustomControl(id);
}

// Turns the box's new state into an edit of the linked control's text: the characters in ItemValue
// are added or removed there, and the rest of the change runs as if that control had been edited.
void TSOWindow::CharCheckBoxClick(int32_t AID) {
  const TSettingsObjControl* c = So_->Control(AID);
  auto* box = c ? findChild<QCheckBox*>(ControlName(*c)) : nullptr;
  const TSettingsObjControl* target = c ? So_->Control(c->LinkedIndex) : nullptr;
  if (!box || !target || !target->InUse) return;
  const int32_t linked = c->LinkedIndex;
  const std::string chars = c->ItemValue;
  So_->SetControlValueFromText(linked, box->isChecked() ? AddMissingChars(target->Value, chars)
                                                        : RemoveChars(target->Value, chars));
  // The change is reported under the linked control's number; the check box itself does not appear
  // in the callback.
  RefreshDialogControl(linked, true);
}

// ---------------------------------------------------------------- Fixed pages

void TSOWindow::AddHelpPanel(QVBoxLayout* ALayout, const std::string& AName, int32_t AText, int32_t APage) {
  // The panel stays empty here. Its text number and help page are stored as properties, and
  // RetextHelpPanels builds the content from them in the current language.
  auto* panel = new THTMLPanel;
  panel->setObjectName(QString::fromStdString(AName));
  panel->setProperty(kTextID, AText);
  panel->setProperty(kHelpPage, APage);
  panel->Params.LinkColor = So_->ColorLinks;
  panel->URLAppendix = So_->ProgURLRef;
  panel->URLAppendixForURLPart = std::string(kProgramHelpHost);
  // The width has to be fixed because RetextHelpPanels works out the height the wrapped text needs
  // from it.
  panel->setFixedWidth(400);
  panel->SetAutoSize(true);
  ALayout->addWidget(panel);
}

void TSOWindow::RetextHelpPanels() {
  // The page property marks the panels made by AddHelpPanel; widgets of another class or without
  // the property are passed over.
  for (auto* widget : findChildren<QWidget*>()) {
    auto* panel = dynamic_cast<THTMLPanel*>(widget);
    const QVariant page = widget->property(kHelpPage);
    if (!panel || !page.isValid()) continue;
    const auto address = [&](TLanguageID ALanguage) {
      return ProgramHelpAddress(static_cast<TProgramHelpPage>(page.toInt()), ALanguage);
    };
    // The edition follows the language as the dialog's other links do.
    const std::string target = So_->TextForLanguage(address(kLanguageEnglish), address(kLanguageGerman),
                                                    address(kLanguageFrench), address(kLanguageSpanish));
    const int32_t text = panel->property(kTextID).toInt();
    // The address serves both as link target and as visible text. A text number of 0, as on the
    // language page, leaves out the lead-in and shows the link alone.
    panel->SetHTML((text > 0 ? SprResText(text) + " " : std::string()) + "<a=" + target + ">" + target + "</a>");
    // A text that wraps needs its rows: the page (and so the window) keeps
    // room for them.
    panel->setMinimumHeight(std::max(20, panel->heightForWidth(panel->width())));
  }
}

void TSOWindow::BuildCodePage(QVBoxLayout* ALayout) {
  Header(ALayout, "la_storageformat", 195);
  TIntArray encodings;
  GetEncodingList(encodings);
  for (TCodePageID cp : encodings) {
    // These two numbers are not offered. If the settings object holds one of them, no radio button
    // on this page is checked.
    if (cp == 65002 || cp == 64999) continue;
    // No button group is needed here: Qt lets radio buttons with the same parent exclude each
    // other, and these are the only ones on the page.
    auto* rb = new QRadioButton(QString::fromStdString(EncodingToName(cp, true)));
    rb->setObjectName(QString::fromStdString("rb_codepage_" + std::to_string(cp)));
    rb->setProperty("vrn_tag", cp);
    // Set before the signal is connected, so building the page does not report a change.
    rb->setChecked(cp == So_->CodePage);
    connect(rb, &QRadioButton::toggled, this, [this, cp](bool AOn) {
      // The button that loses the choice reports as well; only the new choice counts.
      if (!AOn) return;
      So_->CodePage = cp;
      if (So_->OnCodePageChange) So_->OnCodePageChange(So_, cp, So_->CodePageWriteBOM);
    });
    ALayout->addWidget(rb);
  }
  auto* bom = Texted(new QCheckBox, "cb_writebom", 272);
  bom->setChecked(So_->CodePageWriteBOM);
  // Uses the same callback as the radio buttons, which always gets the encoding and the byte order
  // mark setting together.
  connect(bom, &QCheckBox::toggled, this, [this](bool AOn) {
    So_->CodePageWriteBOM = AOn;
    if (So_->OnCodePageChange) So_->OnCodePageChange(So_, So_->CodePage, AOn);
  });
  ALayout->addWidget(bom);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  AddHelpPanel(ALayout, "hp_codepage", 728, static_cast<int32_t>(TProgramHelpPage::UnicodeFileFormats));
}

void TSOWindow::BuildSystemIntegration(QVBoxLayout* ALayout) {
  const struct {
    bool On;
    const char* Name;
    int32_t Head, Desc;
    int32_t Which;
  } entries[] = {{So_->TabFileAssociations, "fileassociations", 656, 658, 0},
                 {So_->TabProgramShortCut, "programshortcut", 674, 675, 1},
                 {So_->TabContextMenu, "contextmenu", 670, 671, 2},
                 {So_->TabAutoStart, "autostart", 676, 682, 3}};
  // The order of the table is the order on the page. The click handler goes by the Which number
  // and not by the position, so rows can be moved without changing it.
  for (const auto& e : entries) {
    if (!e.On) continue;
    const std::string n = e.Name;
    Header(ALayout, "la_" + n, e.Head);
    Label(ALayout, "la_" + n + "_desc", e.Desc);
    auto* b = FixedButton("bt_" + n, 27, "...");
    // Copied because the table is a local variable that is gone by the time the button is clicked.
    const int32_t which = e.Which;
    connect(b, &QPushButton::clicked, this, [this, which] {
      if (which == 0 && So_->ShowFileAssociations) So_->ShowFileAssociations();
      if (which == 3 && So_->ShowAutostart) So_->ShowAutostart();
      if (which == 1 && So_->ShowNote) So_->ShowNote("ShowSettingsDialogProgramShortCut  NOT IMPLEMENTED");
      if (which == 2 && So_->ShowNote) So_->ShowNote("ShowSettingsDialogContextMenu NOT IMPLEMENTED");
    });
    ALayout->addWidget(b);
    ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  }
  AddHelpPanel(ALayout, "hp_systemintegration", 729, static_cast<int32_t>(TProgramHelpPage::Documentation));
}

void TSOWindow::BuildLanguagePage(QVBoxLayout* ALayout) {
  Header(ALayout, "la_languagesettings", 696);
  for (size_t n = 0; n < So_->Languages.size(); ++n) {
    if (!So_->Languages.test(n)) continue;
    const TLanguageID id = LanguageToLanguageID(static_cast<TLanguages>(n));
    // A language without a valid number could not be passed to SetLanguage, so it gets no button.
    if (id < 0) continue;
    // The names are in each language itself and carry no text number, so Retext leaves them
    // unchanged.
    auto* rb = new QRadioButton(QString::fromStdString(LanguageNativeName(static_cast<TLanguages>(n))));
    rb->setObjectName(QString::fromStdString("rb_language_" + std::to_string(id)));
    rb->setProperty("vrn_tag", id);
    rb->setChecked(id == So_->Language());
    connect(rb, &QRadioButton::toggled, this, [this, id](bool AOn) {
      // Skips the button being switched off and also a choice that is already the current
      // language, which would only cause a needless re-texting.
      if (!AOn || id == So_->Language()) return;
      So_->SetLanguage(id);
      if (So_->OnLanguageChange) So_->OnLanguageChange(So_, id);
      // Last, because Retext reads the language from the settings object, among other things for
      // the layout direction. The open dialog changes over at once.
      Retext();
    });
    ALayout->addWidget(rb);
  }
  auto* save = FixedButton("bt_savelanguage", 703);
  connect(save, &QPushButton::clicked, this, [this] { So_->SaveLanguage(); });
  ALayout->addWidget(save);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_languagemissing_head", 697);
  Label(ALayout, "la_languagemissing_text", 698);
  AddHelpPanel(ALayout, "hp_languagemissing", 0, static_cast<int32_t>(TProgramHelpPage::Contact));
}

void TSOWindow::BuildSavePage(QVBoxLayout* ALayout) {
  const auto row = [ALayout] {
    auto* r = new QHBoxLayout;
    ALayout->addLayout(r);
    return r;
  };
  // The handler parameter is auto because each lambda passed in has a type of its own.
  const auto button = [this](QHBoxLayout* ARow, const std::string& AName, int32_t AText, const std::string& ASuffix,
                             auto AHandler) {
    auto* b = FixedButton(AName, AText, ASuffix);
    connect(b, &QPushButton::clicked, this, AHandler);
    ARow->addWidget(b);
  };
  Header(ALayout, "la_save_10", 699);
  Label(ALayout, "la_save_11", 700);
  Label(ALayout, "la_save_12", 701);
  QHBoxLayout* r1 = row();
  // The number tells SaveButtonClick and LoadButtonClick what to work on: 0 is the start file, 1 a
  // named profile and 2 a file the user picks.
  button(r1, "bt_save_save_start", 169, "", [this] { SaveButtonClick(0); });
  button(r1, "bt_save_load_start", 188, "", [this] { LoadButtonClick(0); });
  // The check state is not set here; for this whole page RefreshDialogControls does that at the
  // end.
  auto* autoSave = Texted(new QCheckBox, "cb_save_auto", 712);
  connect(autoSave, &QCheckBox::toggled, this, [this](bool AOn) { So_->SetAutoSaveOnExit(AOn); });
  r1->addWidget(autoSave);
  r1->addStretch(1);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_20", 704);
  Label(ALayout, "la_save_21", 705);
  Label(ALayout, "la_save_22", 706);
  QHBoxLayout* r2 = row();
  button(r2, "bt_save_save_profile", 440, "...", [this] { SaveButtonClick(1); });
  button(r2, "bt_save_load_profile", 441, "...", [this] { LoadButtonClick(1); });
  button(r2, "bt_save_save_file", 442, "...", [this] { SaveButtonClick(2); });
  button(r2, "bt_save_load_file", 443, "...", [this] { LoadButtonClick(2); });
  r2->addStretch(1);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_30", 194);
  auto* appDir = Texted(new QRadioButton, "rb_save_appdir", 710);
  auto* system = Texted(new QRadioButton, "rb_save_system", 709);
  // Only one of the two is connected. They exclude each other, so choosing the other one switches
  // this one off and arrives here as false.
  connect(appDir, &QRadioButton::toggled, this, [this](bool AOn) { So_->SetSaveToAppDir(AOn); });
  ALayout->addWidget(appDir);
  ALayout->addWidget(system);
  auto* windowSize = Texted(new QCheckBox, "cb_save_windowsize", 702);
  connect(windowSize, &QCheckBox::toggled, this, [this](bool AOn) { So_->SetSaveWindowSize(AOn); });
  ALayout->addWidget(windowSize);
  // Custom check boxes can be put on this page by giving their records the storage tab. Other
  // control types with that tab get no widget here. The names follow the scheme of ControlName, so
  // refreshing and reporting work as on custom pages.
  for (int32_t id = 0; TSettingsObjControl* c = So_->Control(id); ++id) {
    if (!c->InUse || c->TabIndex != kSettingsObjStorageTab || c->ControlType != ctCheckBox) continue;
    auto* box = Named(Texted(new QCheckBox, "cb" + std::to_string(id), c->CaptionTextID), "cb" + std::to_string(id), id);
    connect(box, &QCheckBox::toggled, this, [this, id] {
      if (!Refreshing_) CustomControlChange(id);
    });
    c->Control = box;
    ALayout->addWidget(box);
  }
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  Header(ALayout, "la_save_40", 707);
  Label(ALayout, "la_save_41", 708);
  QHBoxLayout* r3 = row();
  button(r3, "bt_save_delete", 44, "", [this] { So_->DeleteSettings(); });
  r3->addStretch(1);
  ALayout->addSpacing(So_->ControlArrangementSpaceVertical);
  AddHelpPanel(ALayout, "hp_save", 729, static_cast<int32_t>(TProgramHelpPage::Documentation));
  // Needs the widgets of this page to exist, so it comes last. The other pages are built before
  // this one, and their controls are refreshed along with it.
  RefreshDialogControls();
}

void TSOWindow::SaveButtonClick(int32_t AWhich) {
  // The chosen storage place matters only for the start file; a profile is passed by its name and
  // a picked file by its path.
  const int32_t location = So_->SaveToAppDir() ? kSettingsLocationAppDir : kSettingsLocationConfigDir;
  if (AWhich == 0) {
    So_->SaveSettings(location, So_->StartFileName(), true);
  } else if (AWhich == 1) {
    // Without a callback to ask for the name, the request counts as cancelled.
    const std::string name = So_->AskProfileName ? So_->AskProfileName() : kInputCancelled;
    if (name != kInputCancelled) So_->SaveProfile(name);
  } else if (So_->AskSettingsFile) {
    const std::string path = So_->AskSettingsFile(true);
    if (!path.empty()) So_->SaveSettings(kSettingsLocationPath, path, true);
  }
}

void TSOWindow::LoadButtonClick(int32_t AWhich) {
  if (AWhich == 0) {
    So_->LoadSettings(So_->StartFileName(), true);
  } else if (AWhich == 1) {
    std::vector<TSettingsObj::TFolderNotListed> refused;
    const TStrArray names = So_->GetProfileNames(true, true, &refused);
    // A folder that is there but could not be listed is named with why (a
    // refused link, the system's reason): its profiles are missing for that
    // reason, not because none are stored.
    if (!refused.empty() && So_->ShowMessage) {
      std::string lines;
      for (const auto& r : refused)
        lines += (lines.empty() ? "" : "\r\n") + SettingsNotReadLine(r.Folder, r.Link, r.Reason);
      So_->ShowMessage(7, 761, true, lines);
    }
    if (names.empty()) {
      // The message that there are no profiles appears only if no folder was refused; otherwise
      // the list above has already given the reason. Nothing was loaded, so the refresh at the end
      // is skipped too.
      if (refused.empty() && So_->ShowMessage) So_->ShowMessage(7, 718, true, "");
      return;
    }
    const std::string name = So_->PickProfile ? So_->PickProfile(names) : kInputCancelled;
    if (name != kInputCancelled) So_->LoadProfile(name);
  } else if (So_->AskSettingsFile) {
    const std::string path = So_->AskSettingsFile(false);
    if (!path.empty()) So_->LoadSettings(path, true);
  }
  // Loading can change any record, so all the controls are brought up to date, not only those on
  // this page.
  RefreshDialogControls();
}

// Turns a page number into the object name given in Build: 7001 becomes "tab_lang", 2 becomes
// "tab2". If that page was not built, the current tab stays.
void TSOWindow::ShowPage(int32_t ATabID) {
  std::string name;
  switch (ATabID) {
    case 7000: name = "tab_codepage"; break;
    case 7001: name = "tab_lang"; break;
    case 7002: name = "tab_save"; break;
    case 7003: name = "tab_systemintegration"; break;
    default: name = "tab" + std::to_string(ATabID); break;
  }
  for (int i = 0; i < pc->count(); ++i)
    if (pc->widget(i)->objectName().toStdString() == name) pc->setCurrentIndex(i);
}

void TSOWindow::RefreshDialogControls() {
  for (int32_t id = 0; const TSettingsObjControl* c = So_->Control(id); ++id) RefreshControl(*c);
  const bool was = Refreshing_;
  Refreshing_ = true;
  const auto setChecked = [this](const std::string& AName, bool AOn) {
    SetChecked(findChild<QAbstractButton*>(QString::fromStdString(AName)), AOn);
  };
  if (So_->TabCodePage) {
    // Only the chosen button is set; Qt unchecks the previous one, whose off report the handler
    // ignores.
    setChecked("rb_codepage_" + std::to_string(So_->CodePage), true);
    setChecked("cb_writebom", So_->CodePageWriteBOM);
  }
  if (So_->TabSaveSettings) {
    setChecked("cb_save_auto", So_->AutoSaveOnExit());
    setChecked("cb_save_windowsize", So_->SaveWindowSize());
    // The right button is switched on instead of the wrong one being switched off: these two have
    // no button group, and Qt refuses to uncheck the checked one of such a set. If the first one
    // loses its check, it reports the false that the settings object already holds.
    setChecked(So_->SaveToAppDir() ? "rb_save_appdir" : "rb_save_system", true);
  }
  Refreshing_ = was;
}

void TSOWindow::Retext() {
  const bool was = Refreshing_;
  // Renaming the items of the value boxes can make them report a change, which must not be written
  // into the records as an edit.
  Refreshing_ = true;
  setWindowTitle(QString::fromStdString(SprResText(11)));
  for (int i = 0; i < pc->count(); ++i) {
    const int32_t tag = pc->widget(i)->property("vrn_tag").toInt();
    int32_t text = 0;
    // A custom page's tag is its index into Tabs(). The fixed pages have tags from 7000 up and get
    // set text numbers.
    if (tag >= 0 && tag < So_->CustomTabCount()) text = So_->Tabs()[static_cast<size_t>(tag)].TabTextID;
    else if (tag == 7000) text = 502;
    else if (tag == 7001) text = 12;
    else if (tag == 7002) text = 169;
    else if (tag == 7003) text = 653;
    pc->setTabText(i, QString::fromStdString(Shown(text, "")));
  }
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant id = w->property(kTextID);
    if (!id.isValid()) continue;
    const std::string suffix = w->property(kTextSuffix).toString().toStdString();
    // setText of QAbstractButton is not virtual, so TPaddingButton is tried before the general
    // button class and called through its own type.
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(QString::fromStdString(LabelText(id.toInt(), suffix)));
    else if (auto* pb = dynamic_cast<TPaddingButton*>(w))
      pb->setText(QString::fromStdString(Shown(id.toInt(), suffix)));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(QString::fromStdString(Shown(id.toInt(), suffix)));
  }
  // The value boxes name their items in the language.
  // (The boxes have no meta-object of their own: found by their C++ class.)
  for (auto* w : findChildren<QComboBox*>()) {
    if (auto* box = dynamic_cast<TFontStyleComboBoxSpr*>(w)) box->SetLanguage();
    if (auto* box = dynamic_cast<TAlignmentComboBox*>(w))
      box->SetItemCaptions(SprResText(548), SprResText(549), SprResText(554));
    if (auto* box = dynamic_cast<TAlignmentVerticalComboBox*>(w))
      box->SetItemCaptions(SprResText(545), SprResText(547), SprResText(554));
    if (auto* box = dynamic_cast<TCodePageComboBox*>(w)) box->UpdateItems();
  }
  // Comes before the size is worked out below, because it sets the minimum heights of the help
  // panels, which count towards it.
  RetextHelpPanels();
  setLayoutDirection(IsRightToLeftLanguage(So_->Language()) ? Qt::RightToLeft : Qt::LeftToRight);
  // A page that needs more room than the window has (many custom controls,
  // the longer texts of a language) makes the window higher; the fixed
  // minimum alone would let the layout squeeze the controls.
  layout()->activate();
  const QSize need = layout()->minimumSize();
  // The floor is 500 by 300: a need of 620 by 410 becomes the minimum as it is, while 430 by 280
  // gives 500 by 300.
  setMinimumSize(std::max(500, need.width()), std::max(300, need.height()));
  // The window only grows here. After a change to a language with shorter texts the minimum drops,
  // but the window keeps its size.
  if (height() < need.height()) resize(width(), need.height());
  Refreshing_ = was;
}
