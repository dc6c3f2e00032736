/*
 * Builds and runs a dialog that edits a text file of actions as a list of rows and as plain text
 * side by side. Loading parses the text, fills the rows and notes which text line belongs to which
 * row. From then on an action typed into the inputs, or a cell edited in the list, is turned into
 * one escaped line and written into the text view, and saving writes that text view to disk. The
 * definition index ties the parts together: the radio buttons carry it as a property, the rows as
 * SecondID, and it decides which inputs are visible and which values reach the line. The filter
 * mode has to be set before loading, because loading builds the radio buttons.
 */
#include "components/dialogs/SettingsContainerDialogsSpr.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <memory>

#include "components/common/KOBControlHelpers.h"
#include "components/controls/AdvancedEdit.h"
#include "components/controls/AdvancedMemo.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/labels/TabbedLabel.h"
#include "components/lists/VirtualListView.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "texts/SprResGlobal.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Caption slots of a definition's text numbers.
enum : int {
  // These values index CaptionTextIds of a definition, so their order has to match the order in
  // which that table is filled.
  kCaptionName = 0,
  kCaptionParam1 = 1,
  kCaptionParam2 = 2,
  kCaptionScope1 = 3,
  kCaptionScopeAll1 = 4,
  kCaptionScope2 = 5,
  kCaptionScopeAll2 = 6
};

constexpr int32_t kTextError = 7;
constexpr int32_t kTextProcessingFailed = 122;
constexpr int32_t kTextFileNotCreated = 125;

QString Q(const std::string& AText) { return QString::fromStdString(AText); }
// For widgets that read & as a mnemonic.
QString Amp(const std::string& AText) { return Q(ReplaceAll(AText, "&", "&&")); }

// Used both to show the options panel and to decide whether ActionLine writes options, so the two
// cannot disagree.
bool HasMatchOption(const TActionListActionDefinition& ADefinition) {
  return TBaseActionList::CountOptions(ADefinition.Options, true) > 0;
}

// Plain text format keeps a caption that contains markup characters from being rendered as rich
// text. A QLabel without a buddy shows & literally, so these captions are not passed through Amp.
QLabel* NewCaptionLabel(const QString& AText, QWidget* AParent, int ABelow) {
  auto* label = new QLabel(AText, AParent);
  label->setTextFormat(Qt::PlainText);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setContentsMargins(10, 10, 10, ABelow);
  return label;
}

QVBoxLayout* NewColumn(QWidget* AWidget) {
  // Constructing the layout with the widget installs it there, which is why BuildRadios can later
  // fetch it again through RadioPanel_->layout().
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Left and right spacing 10.
void AddSpaced(QVBoxLayout* ALayout, QWidget* AWidget) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(10, 0, 10, 0);
  row->addWidget(AWidget);
  ALayout->addLayout(row);
}

QPushButton* NewButton(const std::string& AText, QWidget* AParent) {
  auto* button = new QPushButton(Amp(AText), AParent);
  button->setMinimumWidth(100);
  return button;
}

std::string JoinLines(const TStrArray& ALines) {
  std::string text;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (i > 0) text += '\n';
    text += ALines[i];
  }
  return text;
}

// takeAt hands the item to the caller, so it must be deleted here. A nested layout is its own
// item: it is emptied by the recursion first and then freed by "delete item", while widget() is
// null for it and deleting null does nothing.
void ClearLayout(QLayout* ALayout) {
  while (QLayoutItem* item = ALayout->takeAt(0)) {
    if (QLayout* inner = item->layout()) ClearLayout(inner);
    delete item->widget();
    delete item;
  }
}

std::string NormalisedLineBreaks(std::string AText) {
  // The pair has to go first. With the order reversed, CR LF would become two line breaks and
  // shift the line numbers that follow.
  AText = ReplaceAll(AText, "\r\n", "\n");
  return ReplaceAll(AText, "\r", "\n");
}

}  // namespace

std::optional<std::string> ActionLineToken(const std::string& AValue) {
  // An empty value still needs a token, otherwise the next value on the line would move into its
  // place.
  if (AValue.empty()) return std::string("\"\"");
  std::string out;
  // The reader escapes every byte that follows a backslash byte, also one
  // that was itself escaped; after a written backslash a byte goes out bare.
  bool afterBackslash = false;
  // Works on bytes. The bytes of a multi-byte UTF-8 character are above the ASCII range, so they
  // match no case and pass through unchanged. For example a\b is written as a\\b, with the b bare.
  for (const char c : AValue) {
    if (afterBackslash) {
      switch (c) {
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        case 'n':
        case 'r':
        case 't':
          return std::nullopt;  // would read back as a line break or TAB
        default: out += c; break;
      }
      // A backslash written bare is still a backslash byte to the reader, so the state carries on.
      // Two backslashes followed by x come out as three backslashes and x; two followed by n are
      // refused.
      afterBackslash = c == '\\';
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
    afterBackslash = c == '\\';
  }
  // The closing quote or the blank after it would be escaped.
  if (afterBackslash) return std::nullopt;
  // A blank is the one character that calls for quotes here. Line breaks and TABs have already
  // been turned into letters after a backslash, so they never stand raw in the output.
  if (AValue.find(' ') != std::string::npos) return "\"" + out + "\"";
  return out;
}

std::optional<std::string> ActionLine(const TActionListActionDefinition& ADefinition, const std::string& AScope,
                                      const std::string& AParam1, const std::string& AParam2,
                                      const std::string& AOptions) {
  // The name goes out as it is, without escaping, because the loader matches the first token
  // against the definitions' names.
  std::string line = ADefinition.Name;
  // Adds a blank and the token to the line, or leaves the line alone and returns false when the
  // value cannot be carried.
  auto append = [&line](const std::string& AValue) {
    const std::optional<std::string> token = ActionLineToken(AValue);
    if (!token) return false;
    line += " " + *token;
    return true;
  };
  // The && order matters: append changes the line, so it may run only for a field the definition
  // has. A scope that is blank after trimming is still written, as "", which keeps the parameters
  // in their positions.
  if (ADefinition.ScopeType != alScopeTypeAll && !append(TrimSides(AScope, true, true))) return std::nullopt;
  if (ADefinition.Param1Type != alParamTypeNone && !append(AParam1)) return std::nullopt;
  if (ADefinition.Param2Type != alParamTypeNone && !append(AParam2)) return std::nullopt;
  const std::string options = TrimSides(AOptions, true, true);
  // Options come last, so leaving them out when empty shifts nothing. Text in the options cell of
  // a definition without match options is dropped rather than written.
  if (!options.empty() && HasMatchOption(ADefinition) && !append(options)) return std::nullopt;
  return line;
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

TSettingsContainerActionListEditorSpr::TSettingsContainerActionListEditorSpr(QWidget* AParent) : QDialog(AParent) {
  setWindowTitle(Q(SprResText(622)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(1100, 600);
  setMinimumSize(400, 200);
  auto* form = new QHBoxLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);

  // The client side: the two views and Save / Cancel.
  auto* client = new QWidget(this);
  auto* clientLayout = NewColumn(client);
  Tabs_ = new TTabPanel(client);
  Tabs_->SetTabsStartPosition(10);
  Tabs_->SetTabsDrawBorders(false);
  Tabs_->setContentsMargins(0, 7, 0, 0);
  TTabPanelTab* listTab = Tabs_->AddTab("List View");
  TTabPanelTab* textTab = Tabs_->AddTab("Text View");
  List_ = new TVirtualListView(listTab);
  auto* listLayout = NewColumn(listTab);
  SetMargins(listLayout, 10, 0, 0, 0);
  listLayout->addWidget(List_);
  // The column order is a contract: name, scope, parameter 1, parameter 2, options. The cell edit
  // handler and SelectRow read cells by these positions, and the code that adds rows supplies five
  // cells in the same order. The last three columns are marked as editable text; name and scope
  // are not.
  TVirtualListModel* model = List_->Model();
  model->AddColumn(vlvColCustomStr, 0, SprResText(620), 130, 0);
  model->AddColumn(vlvColCustomStr, 1, "Scope", 110, 1);
  model->AddColumn(vlvColCustomStr, 2, "Parameter 1", 180, 2, taLeftJustify, vlvEditText);
  model->AddColumn(vlvColCustomStr, 3, "Parameter 2", 180, 3, taLeftJustify, vlvEditText);
  model->AddColumn(vlvColCustomStr, 4, SprResText(24), 100, 4, taLeftJustify, vlvEditText);
  List_->UpdateColumns(true, true);
  TextView_ = new TAdvancedMemo(textTab);
  TextView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  TextView_->setMinimumHeight(80);
  auto* textLayout = NewColumn(textTab);
  SetMargins(textLayout, 10, 0, 0, 0);
  textLayout->addWidget(TextView_);
  Tabs_->SetTabIndex(0);
  clientLayout->addWidget(Tabs_, 1);
  auto* saveRow = new QHBoxLayout();
  SetMargins(saveRow, 10, 7, 0, 10);
  saveRow->setSpacing(7);
  Save_ = NewButton(SprResText(169), client);
  Cancel_ = NewButton(SprResText(165), client);
  saveRow->addWidget(Save_);
  saveRow->addWidget(Cancel_);
  saveRow->addStretch(1);
  clientLayout->addLayout(saveRow);

  // The right side: the definitions and their inputs, Add / Update.
  auto* right = new QWidget(this);
  auto* rightLayout = NewColumn(right);
  NewActionLabel_ = NewCaptionLabel(Q(SprResText(628)), right, 7);
  NewActionLabel_->setMinimumWidth(250);
  rightLayout->addWidget(NewActionLabel_);
  Scroll_ = new QScrollArea(right);
  Scroll_->setFrameShape(QFrame::NoFrame);
  Scroll_->setWidgetResizable(true);
  Scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Scroll_->verticalScrollBar()->setSingleStep(50);
  // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
  auto* inputs = new QWidget();
  auto* inputsLayout = NewColumn(inputs);
  RadioPanel_ = new QWidget(inputs);
  NewColumn(RadioPanel_);
  inputsLayout->addWidget(RadioPanel_);
  // A parameter panel holds both a memo and a single-line edit. SelectActionDefinition later shows
  // the one that fits the parameter's type.
  for (int i = 0; i < 2; ++i) {
    ParamPanels_[i] = new QWidget(inputs);
    auto* layout = NewColumn(ParamPanels_[i]);
    ParamLabels_[i] = NewCaptionLabel(i == 0 ? "Param 1" : "Param 2", ParamPanels_[i], 5);
    layout->addWidget(ParamLabels_[i]);
    ParamMemos_[i] = new TAdvancedMemo(ParamPanels_[i]);
    ParamMemos_[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
    ParamMemos_[i]->setMinimumHeight(80);
    AddSpaced(layout, ParamMemos_[i]);
    ParamEdits_[i] = new TAdvancedEdit(ParamPanels_[i]);
    AddSpaced(layout, ParamEdits_[i]);
    inputsLayout->addWidget(ParamPanels_[i]);
  }
  OptionsPanel_ = new QWidget(inputs);
  {
    auto* layout = NewColumn(OptionsPanel_);
    layout->addWidget(NewCaptionLabel(Q(SprResText(24)), OptionsPanel_, 7));
    // The order case, regular expression, whole match is repeated in the option and letter arrays
    // of SelectActionDefinition, AddOrUpdateAction and SelectRow. A change here has to be made
    // there too.
    const QString captions[3] = {Amp(SprResText(91) + " (-c)"), Amp(SprResText(94) + " (-r)"), "Match All (-a)"};
    for (int i = 0; i < 3; ++i) {
      OptionBoxes_[i] = new QCheckBox(captions[i], OptionsPanel_);
      AddSpaced(layout, OptionBoxes_[i]);
    }
  }
  inputsLayout->addWidget(OptionsPanel_);
  for (int i = 0; i < 2; ++i) {
    ScopePanels_[i] = new QWidget(inputs);
    auto* layout = NewColumn(ScopePanels_[i]);
    ScopeLabels_[i] = NewCaptionLabel(i == 0 ? "Scope 1" : "Scope 2", ScopePanels_[i], 5);
    layout->addWidget(ScopeLabels_[i]);
    ScopeEdits_[i] = new TAdvancedEdit(ScopePanels_[i]);
    AddSpaced(layout, ScopeEdits_[i]);
    ScopeAlls_[i] = new QCheckBox(i == 0 ? "Scope All 1" : "Scope All 2", ScopePanels_[i]);
    AddSpaced(layout, ScopeAlls_[i]);
    inputsLayout->addWidget(ScopePanels_[i]);
  }
  // Takes up the spare height, so the inputs stay together at the top when the scroll area is
  // taller than they are.
  inputsLayout->addStretch(1);
  Scroll_->setWidget(inputs);
  rightLayout->addWidget(Scroll_, 1);
  auto* addRow = new QHBoxLayout();
  SetMargins(addRow, 10, 7, 7, 10);
  addRow->setSpacing(7);
  Add_ = NewButton(SprResText(459), right);
  Update_ = NewButton(SprResText(33), right);
  // Stays disabled until SelectRow finds a row that can be rewritten; otherwise the click would
  // pass row -1, which means append.
  Update_->setEnabled(false);
  addRow->addWidget(Add_);
  addRow->addWidget(Update_);
  addRow->addStretch(1);
  rightLayout->addLayout(addRow);

  form->addWidget(client, 1);
  form->addWidget(right);

  SetMonospaceFont(NewActionLabel_, TextView_, ParamMemos_[0], ParamMemos_[1]);
  // Run once more now that the widgets are in place: findChildren reaches the input labels only
  // after their container has been given to the scroll area.
  ApplyMargins();

  Tabs_->OnTabChange = [this](TTabPanel*, int32_t ATab) {
    ViewType_ = ATab == 1 ? scalViewText : scalViewList;
    if (OnSettingsChange) OnSettingsChange(this, ControlIndex);
  };
  // textChanged also fires when code replaces the text, so loading, adding and rewriting a row
  // reach OnActionListChange just as typing does.
  connect(TextView_, &QPlainTextEdit::textChanged, this, [this] {
    if (OnActionListChange) OnActionListChange(this, ControlIndex);
  });
  connect(Add_, &QPushButton::clicked, this, [this] { AddOrUpdateAction(-1); });
  connect(Update_, &QPushButton::clicked, this, [this] {
    const int32_t id = SelectedRowID_;
    if (AddOrUpdateAction(id)) setWindowTitle(QString::number(id) + " - UPDATED");
  });
  connect(Save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
  connect(Cancel_, &QPushButton::clicked, this, [this] { reject(); });
  List_->OnSelectVirtualListItem = [this](bool, int32_t, int32_t AID) { SelectRow(AID); };
  // The edit is tried on a copy of the row's cells: the new content is put in, the whole line is
  // rebuilt, and the text view is touched only if that works. Otherwise ACanChange is cleared, so
  // the list and the text keep showing the same value.
  List_->OnCellChange = [this](const TVirtualListViewCellInfo& ACell, int32_t AIndex, int32_t AID,
                               const std::string&, const std::string& ANewContent, bool& ACanChange) {
    const TActionListActionDefinition* definition =
        Definition(AIndex >= 0 && AIndex < List_->Model()->GetItemCount() ? List_->Model()->Item(AIndex).SecondID
                                                                           : -1);
    if (!definition) return;
    TStrArray cells;
    // Copied into owned strings, because the model hands out views and one of the cells is about
    // to be replaced.
    for (std::string_view c : List_->Model()->Item(AIndex).StrCells) cells.emplace_back(c);
    if (ACell.ColumnIndex < 0 || ACell.ColumnIndex >= static_cast<int32_t>(cells.size())) return;
    cells[static_cast<size_t>(ACell.ColumnIndex)] = ANewContent;
    const std::optional<std::string> line = ActionLine(*definition, cells[1], cells[2], cells[3], cells[4]);
    if (!line) {
      ACanChange = false;
      Error(kTextProcessingFailed);
      return;
    }
    WriteRowLine(AID, *line);
  };
  ShowError = [this](const std::string& AText, const std::string& ACaption) {
    ShowMessageBox(TMessageKind::Error, ACaption, AText, this);
  };
  // No action list is attached yet, so this hides the scope, parameter and option panels until
  // LoadActionList brings in definitions.
  SelectActionDefinition(-1);
}

TSettingsContainerActionListEditorSpr::~TSettingsContainerActionListEditorSpr() = default;

void TSettingsContainerActionListEditorSpr::SetMargins(QLayout* ALayout, int ALeading, int ATop, int ATrailing,
                                                       int ABottom) {
  // Keeps a plain pointer to the layout. That holds because the layouts registered here live as
  // long as the dialog; the rows that BuildRadios deletes and recreates are not registered.
  Margins_.push_back({ALayout, ALeading, ATop, ATrailing, ABottom});
  ApplyMargins();
}

void TSettingsContainerActionListEditorSpr::ApplyMargins() {
  // Layout margins stay where they are when the direction changes: the
  // leading one goes to the reading side.
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // With leading 10 and trailing 0, the left margin is 10 and the right 0 in a left-to-right
  // dialog, and the reverse in a right-to-left one. The stored values are never swapped, so
  // repeated calls give the same result.
  for (const TMargins& m : Margins_)
    m.Layout->setContentsMargins(rightToLeft ? m.Trailing : m.Leading, m.Top, rightToLeft ? m.Leading : m.Trailing,
                                 m.Bottom);
  // A label aligns its text by the text's own direction: an English caption
  // in a right-to-left dialog would stand on the left.
  const Qt::Alignment side = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (QLabel* label : findChildren<QLabel*>()) label->setAlignment(side | Qt::AlignVCenter);
}

void TSettingsContainerActionListEditorSpr::changeEvent(QEvent* AEvent) {
  QDialog::changeEvent(AEvent);
  // The base class runs first, so the new direction is in force when the margins are computed from
  // layoutDirection().
  if (AEvent->type() == QEvent::LayoutDirectionChange) ApplyMargins();
}

void TSettingsContainerActionListEditorSpr::SetViewType(TSettingsContainerActionListEditorSprViewType AValue) {
  if (AValue == ViewType_) return;
  // Stored before the tab is switched, so a tab handler that runs during the switch already sees
  // the new value.
  ViewType_ = AValue;
  if (Tabs_) Tabs_->SetTabIndex(AValue == scalViewText ? 1 : 0);
}

void TSettingsContainerActionListEditorSpr::Error(int32_t ATextID) {
  if (ShowError) ShowError(SprResText(ATextID), SprResText(kTextError));
}

const TActionListActionDefinition* TSettingsContainerActionListEditorSpr::Definition(int32_t AIndex) const {
  // Gives null for a missing list and for an index out of range, so callers can pass -1 for
  // "none". Index 0 is accepted here; BuildRadios and SelectRow are the ones that leave the empty
  // entry out. The pointer goes into the caller's list and should not be kept.
  if (!ActionList_ || AIndex < 0 || AIndex >= ActionList_->ActionDefinitionsCount()) return nullptr;
  return &ActionList_->ActionDefinitions[static_cast<size_t>(AIndex)];
}

std::string TSettingsContainerActionListEditorSpr::CaptionText(const TActionListActionDefinition& ADefinition,
                                                                int ACaption) const {
  const int32_t id = ADefinition.CaptionTextIds[static_cast<size_t>(ACaption)];
  return id >= 0 ? SprResText(id) : std::string();
}

std::string TSettingsContainerActionListEditorSpr::AllScopeText(const TActionListActionDefinition& ADefinition) const {
  // Shared by loading and adding, so a row of such a definition shows the same scope text
  // whichever way it arrived. It is display text; ActionLine does not write it.
  const std::string caption = CaptionText(ADefinition, kCaptionScopeAll1);
  return caption.empty() ? std::string("All") : caption;
}

void TSettingsContainerActionListEditorSpr::FitInputsWidth() {
  // Only a vertical scroll bar: the right side is as wide as its inputs.
  QWidget* inputs = Scroll_->widget();
  // Showing or hiding panels leaves the layout's cached size stale; activating it first makes
  // sizeHint reflect what is visible now. The scroll bar's width is added whether or not it shows,
  // so its appearance does not cut into the inputs.
  inputs->layout()->activate();
  Scroll_->setMinimumWidth(inputs->sizeHint().width() + Scroll_->verticalScrollBar()->sizeHint().width());
}

// ---------------------------------------------------------------------------
// Definitions and inputs
// ---------------------------------------------------------------------------

void TSettingsContainerActionListEditorSpr::BuildRadios() {
  auto* layout = static_cast<QVBoxLayout*>(RadioPanel_->layout());
  // This deletes the radio buttons themselves, so the pointers in Radios_ dangle until the clear
  // on the next line. Nothing may use them in between.
  ClearLayout(layout);
  Radios_.clear();
  if (!ActionList_) return;
  for (int32_t d = 0; d < ActionList_->ActionDefinitionsCount(); ++d) {
    const TActionListActionDefinition& definition = ActionList_->ActionDefinitions[static_cast<size_t>(d)];
    // The table's empty entry 0 (and any nameless one) is no action to offer.
    if (definition.Name.empty()) continue;
    // Filter 0 lets every named definition through; filter 2 keeps those whose Mode is 2.
    if (FilterMode >= 1 && definition.Mode != FilterMode) continue;
    const std::string name = CaptionText(definition, kCaptionName);
    auto* radio = new QRadioButton(Amp(name.empty() ? definition.Name : name + " (" + definition.Name + ")"),
                                   RadioPanel_);
    // The position in Radios_ is not the definition index, since entries are skipped. If entries 0
    // and 2 of four are left out, Radios_[1] stands for definition 3.
    radio->setProperty("definition", d);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(10, 0, 10, 3);
    row->addWidget(radio);
    layout->addLayout(row);
    // clicked comes from the user, not from checking the button in code, so SelectRow can check a
    // radio without landing here. Picking a definition by hand drops the selected row, which keeps
    // Update from turning that row into another kind of action.
    connect(radio, &QRadioButton::clicked, this, [this, d] {
      SelectActionDefinition(d);
      SelectedRowID_ = -1;
      Update_->setEnabled(false);
      for (QCheckBox* box : OptionBoxes_) box->setChecked(false);
      setWindowTitle(QString::number(SelectedRowID_) + " - DESELECTED");
    });
    Radios_.push_back(radio);
  }
  if (!Radios_.empty()) {
    // Preselects the first definition so that Add works at once. The inputs are brought up by the
    // explicit call that follows, as checking the button runs no handler.
    SetCheckedWithoutEvents(Radios_.front(), true);
    SelectActionDefinition(Radios_.front()->property("definition").toInt());
  }
  FitInputsWidth();
}

QRadioButton* TSettingsContainerActionListEditorSpr::FindDefinitionRadio(int32_t ADefinitionIndex) const {
  // Null means that the definition was filtered out or has no name; SelectRow uses that to keep
  // Update disabled.
  for (QRadioButton* radio : Radios_)
    if (radio->property("definition").toInt() == ADefinitionIndex) return radio;
  return nullptr;
}

int32_t TSettingsContainerActionListEditorSpr::GetSelectedDefinitionIndex() const {
  // The radio buttons share one parent, so Qt keeps at most one of them checked and the first
  // match is the answer.
  for (QRadioButton* radio : Radios_)
    if (radio->isChecked()) return radio->property("definition").toInt();
  return -1;
}

void TSettingsContainerActionListEditorSpr::ClearActionInputs() {
  // The option boxes are left as they are; the radio click handler and SelectRow set them
  // themselves.
  for (int i = 0; i < 2; ++i) {
    ParamMemos_[i]->clear();
    ParamEdits_[i]->clear();
    ScopeEdits_[i]->clear();
    ScopeAlls_[i]->setChecked(false);
  }
}

void TSettingsContainerActionListEditorSpr::SelectActionDefinition(int32_t ADefinitionIndex) {
  const TActionListActionDefinition* definition = Definition(ADefinitionIndex);
  if (!definition) {
    // Nothing chosen: no inputs to show.
    for (int i = 0; i < 2; ++i) {
      ScopePanels_[i]->hide();
      ParamPanels_[i]->hide();
    }
    OptionsPanel_->hide();
    FitInputsWidth();
    return;
  }
  // Clears what was typed, so a caller that wants to fill the inputs has to do it after this call,
  // as SelectRow does.
  ClearActionInputs();
  const int captions[2][2] = {{kCaptionScope1, kCaptionScopeAll1}, {kCaptionScope2, kCaptionScopeAll2}};
  for (int i = 0; i < 2; ++i) {
    const std::string scope = CaptionText(*definition, captions[i][0]);
    const std::string all = CaptionText(*definition, captions[i][1]);
    ScopeLabels_[i]->setText(scope.empty() ? (i == 0 ? "Scope 1" : "Scope 2") : Q(scope + ":"));
    ScopeAlls_[i]->setText(all.empty() ? (i == 0 ? "Scope All 1" : "Scope All 2") : Amp(all));
  }
  // A double scope shows both scope panels, a string or integer scope the first, and the "all"
  // type neither. The check boxes also depend on the options: a double scope with just
  // alOptTypeScopeAll1 shows two edits but one box.
  const TActionListScopeType scope = definition->ScopeType;
  ScopePanels_[0]->setVisible(scope != alScopeTypeAll);
  ScopePanels_[1]->setVisible(scope == alScopeTypeDoubleIntArr);
  ScopeAlls_[0]->setVisible(scope != alScopeTypeAll && HasActionListOption(definition->Options, alOptTypeScopeAll1));
  ScopeAlls_[1]->setVisible(scope == alScopeTypeDoubleIntArr &&
                            HasActionListOption(definition->Options, alOptTypeScopeAll2));

  const TActionListParamType types[2] = {definition->Param1Type, definition->Param2Type};
  const int paramCaptions[2] = {kCaptionParam1, kCaptionParam2};
  for (int i = 0; i < 2; ++i) {
    const std::string caption = CaptionText(*definition, paramCaptions[i]);
    ParamLabels_[i]->setText(caption.empty() ? (i == 0 ? "Param 1" : "Param 2") : Q(caption + ":"));
    ParamPanels_[i]->setVisible(types[i] != alParamTypeNone);
    // At most one of the two inputs is visible for a parameter, and AddOrUpdateAction reads from
    // the same one by the same type test.
    ParamMemos_[i]->setVisible(types[i] == alParamTypeTextMultiLine);
    ParamEdits_[i]->setVisible(types[i] == alParamTypeTextSingleLine || types[i] == alParamTypeDouble ||
                               types[i] == alParamTypeInt);
    // Set on each selection, as the edit is reused: without the reset, the digits-only limit of an
    // integer parameter would stay on for the next definition's text.
    ParamEdits_[i]->AllowedCharacters = types[i] == alParamTypeInt ? acOnlyDigits : acAllowAll;
  }

  const TActionListOptionType options[3] = {alOptTypeCase, alOptTypeRegex, alOptTypeWholeMatch};
  OptionsPanel_->setVisible(HasMatchOption(*definition));
  // Hiding a box does not uncheck it, so code that reads the boxes must test the definition's
  // options as well.
  for (int i = 0; i < 3; ++i) OptionBoxes_[i]->setVisible(HasActionListOption(definition->Options, options[i]));
  FitInputsWidth();
}

// ---------------------------------------------------------------------------
// Rows and lines
// ---------------------------------------------------------------------------

bool TSettingsContainerActionListEditorSpr::AddOrUpdateAction(int32_t AItemID) {
  // Collects the inputs, builds the line, and only then touches the list and the text. A refused
  // value therefore leaves both views unchanged.
  const int32_t d = GetSelectedDefinitionIndex();
  const TActionListActionDefinition* definition = Definition(d);
  if (!definition) return false;

  // ALL is the fixed word for a checked box, and SelectRow turns it back into a check mark. A
  // double scope with the first box checked and 3 in the second edit gives ALL:3.
  auto scopePart = [this](int AIndex) {
    return ScopeAlls_[AIndex]->isChecked() ? std::string("ALL") : ScopeEdits_[AIndex]->text().toStdString();
  };
  std::string scope;
  switch (definition->ScopeType) {
    case alScopeTypeAll:
      scope = AllScopeText(*definition);
      break;
    case alScopeTypeString:
    case alScopeTypeIntArr: scope = scopePart(0); break;
    case alScopeTypeDoubleIntArr: scope = scopePart(0) + ":" + scopePart(1); break;
  }
  const TActionListParamType types[2] = {definition->Param1Type, definition->Param2Type};
  // A parameter the definition lacks stays empty here, and ActionLine skips it, so leftovers in a
  // hidden input do not reach the line.
  std::string params[2];
  for (int i = 0; i < 2; ++i) {
    if (types[i] == alParamTypeTextMultiLine) params[i] = ParamMemos_[i]->toPlainText().toStdString();
    else if (types[i] != alParamTypeNone) params[i] = ParamEdits_[i]->text().toStdString();
  }
  std::string options;
  const TActionListOptionType kinds[3] = {alOptTypeCase, alOptTypeRegex, alOptTypeWholeMatch};
  const char letters[3] = {'c', 'r', 'a'};
  // The option test guards against hidden boxes that are still checked from an earlier definition.
  // Case and whole match together give "ca", which becomes "-ca" below.
  for (int i = 0; i < 3; ++i)
    if (HasActionListOption(definition->Options, kinds[i]) && OptionBoxes_[i]->isChecked()) options += letters[i];
  if (!options.empty()) options = "-" + options;

  const std::optional<std::string> line = ActionLine(*definition, scope, params[0], params[1], options);
  if (!line) {
    Error(kTextProcessingFailed);
    return false;
  }
  const TStrArray cells = {definition->Name, scope, params[0], params[1], options};
  TVirtualListModel* model = List_->Model();
  if (AItemID == -1) {
    const int32_t id = model->GetFreeID(1);
    const int32_t index = model->AddItem(id, false, TIntArray{}, cells);
    if (index >= 0) {
      // The cell edit handler finds the row's definition through SecondID; without it an edit
      // there would have no definition to build a line from.
      model->MutableItem(index).SecondID = d;
      model->ItemChanged(index);
    }
    // Links the new row to the line it was just given, so a later edit replaces that line instead
    // of adding another.
    RowLines_[id] = {AppendLine(*line), *line};
    return true;
  }
  const int32_t index = model->AddOrReplaceItem(AItemID, true, TIntArray{}, cells);
  if (index >= 0) {
    model->MutableItem(index).SecondID = d;
    model->ItemChanged(index);
  }
  // The row keeps its id, so its remembered line is found and replaced, or the new line is
  // appended if the old one no longer matches.
  WriteRowLine(AItemID, *line);
  return true;
}

int32_t TSettingsContainerActionListEditorSpr::AppendLine(const std::string& ALine) {
  std::string text = TextView_->toPlainText().toStdString();
  // Ends an unfinished last line first; otherwise the new action would be glued to it. Text "a"
  // plus line "b" becomes "a", line break, "b".
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += ALine;
  TStrArray lines;
  const int32_t count = SplitLines(lines, text);
  TextView_->setPlainText(Q(text));
  // The new line is the last one, so its zero-based number is the count less one. This relies on
  // ALine holding no line break, which ActionLineToken ensures for the values by escaping them.
  return count - 1;
}

void TSettingsContainerActionListEditorSpr::WriteRowLine(int32_t AID, const std::string& ALine) {
  const auto found = RowLines_.find(AID);
  TStrArray lines;
  const std::string text = TextView_->toPlainText().toStdString();
  SplitLines(lines, text);
  if (found != RowLines_.end() && found->second.Line >= 0 &&
      found->second.Line < static_cast<int32_t>(lines.size()) &&
      lines[static_cast<size_t>(found->second.Line)] == found->second.Text) {
    lines[static_cast<size_t>(found->second.Line)] = ALine;
    std::string joined = JoinLines(lines);
    // JoinLines sets breaks only between lines, so a final line break that splitting removed is
    // put back here. The test on the joined text keeps it from being doubled.
    if (!text.empty() && text.back() == '\n' && (joined.empty() || joined.back() != '\n')) joined += '\n';
    TextView_->setPlainText(Q(joined));
    // Without this the next edit of the row would compare against the old text, find no match and
    // append a second line.
    found->second.Text = ALine;
    return;
  }
  // The user changed or removed the line: the new one goes to the end.
  RowLines_[AID] = {AppendLine(ALine), ALine};
}

void TSettingsContainerActionListEditorSpr::SelectRow(int32_t AID) {
  SelectedRowID_ = AID;
  setWindowTitle(QString::number(AID));
  TVirtualListModel* model = List_->Model();
  // Disabled up front, so the early returns below leave Update off for a row that cannot be
  // matched to a definition.
  Update_->setEnabled(false);
  const int32_t index = model->IndexOfID(AID);
  if (index < 0 || !ActionList_) return;
  TStrArray cells;
  for (std::string_view c : model->Item(index).StrCells) cells.emplace_back(c);
  if (cells.size() < 5) return;
  // Looked up by the name in the first cell. Index 0 is the table's empty entry, so a match has to
  // be above 0.
  const int32_t d = ActionList_->FindDefinition(cells[0]);
  const TActionListActionDefinition* definition = d > 0 ? Definition(d) : nullptr;
  if (!definition) return;
  // Must come before the values are filled in, because it clears the parameter and scope inputs.
  SelectActionDefinition(d);
  // When there is no radio for this definition, another one stays checked. AddOrUpdateAction goes
  // by the checked radio, so Update must stay off in that case.
  QRadioButton* radio = FindDefinitionRadio(d);
  if (radio) SetCheckedWithoutEvents(radio, true);
  const TActionListParamType types[2] = {definition->Param1Type, definition->Param2Type};
  for (int i = 0; i < 2; ++i) {
    const QString value = Q(cells[static_cast<size_t>(2 + i)]);
    if (types[i] == alParamTypeTextMultiLine) {
      ParamMemos_[i]->setPlainText(value);
    } else if (types[i] != alParamTypeNone) {
      ParamEdits_[i]->setText(value);
    } else {
      ParamMemos_[i]->clear();
      ParamEdits_[i]->clear();
    }
  }
  // Undoes scopePart: the exact word ALL checks the box and leaves the edit empty, anything else
  // goes into the edit.
  auto fillScope = [this](int AIndex, const std::string& APart) {
    if (APart == "ALL") ScopeAlls_[AIndex]->setChecked(true);
    else ScopeEdits_[AIndex]->setText(Q(APart));
  };
  if (definition->ScopeType == alScopeTypeString || definition->ScopeType == alScopeTypeIntArr) {
    fillScope(0, cells[1]);
  } else if (definition->ScopeType == alScopeTypeDoubleIntArr) {
    // Splits at the first colon, so "1,2:5" fills the edits with "1,2" and "5". Without a colon
    // both stay cleared.
    const size_t colon = cells[1].find(':');
    if (colon != std::string::npos) {
      fillScope(0, cells[1].substr(0, colon));
      fillScope(1, cells[1].substr(colon + 1));
    }
  }
  const char letters[3] = {'c', 'r', 'a'};
  // Sets the boxes both ways, so a mark left by the row selected before does not linger. "-cr"
  // checks the first two and unchecks the third.
  for (int i = 0; i < 3; ++i) OptionBoxes_[i]->setChecked(cells[4].find(letters[i]) != std::string::npos);
  // A row whose definition is filtered out can be read but not rewritten.
  Update_->setEnabled(radio != nullptr);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool TSettingsContainerActionListEditorSpr::LoadActionList(const std::string& AFileName, TBaseActionList* AActionList,
                                                           int32_t AMode) {
  FileName_ = AFileName;
  ActionList_ = AActionList;
  // Needs ActionList_ and FilterMode in place. With a null list it leaves no radio buttons.
  BuildRadios();
  if (AMode == 1 || AMode == 2) setWindowTitle(Q(SprResText(AMode == 1 ? 624 : 625) + " - " + AFileName));

  TVirtualListModel* model = List_->Model();
  // Rows, remembered lines and the selection are reset together: row ids start again at 0 below,
  // so an old entry would otherwise be taken for a new row's line.
  model->Clear();
  RowLines_.clear();
  SelectedRowID_ = -1;
  Update_->setEnabled(false);
  // Looked at and read under the link rule: nothing behind another user's
  // link is looked at or read.
  const TLinkRuleLook look = LookUnderLinkRule(AFileName);
  // Only a regular file counts as existing; a directory of that name gives an empty text view and
  // false.
  const bool exists = look.Found() && S_ISREG(look.St.st_mode);
  std::string text;
  if (exists) {
    try {
      // The text view separates lines with LF alone. Using the same breaks here keeps line numbers
      // and line texts comparable with what WriteRowLine reads back from it later.
      text = NormalisedLineBreaks(LoadTextFromFileUnderLinkRule(AFileName));
    } catch (const ETextFileError&) {
      text.clear();
    }
  }
  // Filled before the return below, so the text view works without an action list.
  TextView_->setPlainText(Q(text));
  if (!exists || !ActionList_) return exists;

  // Replaces the content of the caller's list with the file's actions. Later edits in the dialog
  // go to the rows and the text, not back into this list.
  ActionList_->LoadFromText(text);
  // The line of each action, found as the list's reader finds them.
  TStrArray lines, tokens;
  SplitLines(lines, text);
  std::vector<int32_t> actionLines;
  for (size_t l = 0; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    SplitActionLine(lines[l], tokens);
    if (!tokens.empty() && ActionList_->FindDefinition(tokens[0]) > 0) actionLines.push_back(static_cast<int32_t>(l));
  }
  model->BeginUpdate();
  for (int32_t i = 0; i < ActionList_->Count(); ++i) {
    const TActionListActionRecord& action = ActionList_->Items[static_cast<size_t>(i)];
    const TActionListActionDefinition* definition = Definition(action.DefinitionIndex);
    // A skipped action still uses up its number, so the pairing of i with actionLines stays right
    // for those after it.
    if (!definition) continue;
    std::string scope = action.Scope;
    if (definition->ScopeType == alScopeTypeAll)
      scope = AllScopeText(*definition);
    // The action's index serves as the row id, which is also the key in RowLines_.
    const int32_t index =
        model->AddItem(i, false, TIntArray{},
                       TStrArray{definition->Name, scope, action.Param1, action.Param2, action.OptionsText});
    if (index >= 0) model->MutableItem(index).SecondID = action.DefinitionIndex;
    // An action without a matching line gets no entry, and WriteRowLine then appends when that row
    // is edited.
    if (i < static_cast<int32_t>(actionLines.size())) {
      const int32_t line = actionLines[static_cast<size_t>(i)];
      // Remembers the line as it stands in the file, not as ActionLine would write it: spacing or
      // quoting may differ, and the later comparison is exact.
      RowLines_[i] = {line, lines[static_cast<size_t>(line)]};
    }
  }
  model->EndUpdate();
  return true;
}

bool TSettingsContainerActionListEditorSpr::SaveActionListFile(const std::string& AFileName) {
  // The text view alone is the source of what is saved, so lines that match no action are kept
  // too.
  return SaveTextToFile(TextView_->toPlainText().toStdString(), AFileName, 65001, false, false);
}

void TSettingsContainerActionListEditorSpr::SaveClicked() {
  // The file is written before the caller is told, so a handler that reads it back finds the new
  // content. On failure there is neither a notification nor a close.
  if (!SaveActionListFile(FileName_)) {
    // The user's work stays in the dialog.
    Error(kTextFileNotCreated);
    return;
  }
  if (OnActionListChange) OnActionListChange(this, ControlIndex);
  accept();
}

void ShowActionListEditor(QWidget* AParent, int32_t AControlIndex, TBaseActionList* AActionList,
                          const std::string& AFileName,
                          TSettingsContainerActionListEditorSprChangeNotification AOnActionListChange,
                          TSettingsContainerActionListEditorSprChangeNotification AOnSettingsChange,
                          int32_t AViewType, int32_t AMode, int32_t AFilterMode) {
  // The unique_ptr frees the dialog on return even though it has a parent; a QObject removes
  // itself from its parent when deleted, so it is not freed twice.
  auto dialog = std::make_unique<TSettingsContainerActionListEditorSpr>(AParent);
  dialog->ControlIndex = AControlIndex;
  dialog->FilterMode = AFilterMode;
  // A value other than scalViewText falls back to the list. It is set before OnSettingsChange is
  // attached, so the opening view is not reported as a switch by the user.
  dialog->SetViewType(AViewType == scalViewText ? scalViewText : scalViewList);
  dialog->OnSettingsChange = std::move(AOnSettingsChange);
  // Attached before the load, so filling the text view already notifies the caller.
  dialog->OnActionListChange = std::move(AOnActionListChange);
  // Has to follow the assignment of FilterMode, which BuildRadios reads during the load.
  dialog->LoadActionList(AFileName, AActionList, AMode);
  // Blocks until the dialog closes. The result is not passed on; the caller learns of changes
  // through the two callbacks.
  dialog->exec();
}
