/*
 * Builds a scrollable page of settings tabs from control records and keeps records, widgets and an
 * INI document in step. AddTab makes its panels at once, while the other Add calls store records
 * that BuildControls later turns into widgets. A widget carries its record's id as a tag, by which
 * ControlValueChange finds the record, stores text and number and reports the change. The other
 * way, loading and resetting change the records first, and ApplyValuesToControls copies them into
 * the widgets. Updating_ is on meanwhile, so the widgets' own signals are not taken for user
 * input.
 */
#include "components/settings/SettingsContainer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>

#include "components/common/KOBControlHelpers.h"
#include "components/common/KOBControlHelpers.h"
#include "components/controls/CheckBoxML.h"
#include "components/controls/CodePageComboBox.h"
#include "components/controls/FileFormatComboBox.h"
#include "components/controls/ImageCheckBox.h"
#include "components/controls/LineBreakComboBox.h"
#include "components/controls/PaddingButton.h"
#include "components/controls/RadioButtonML.h"
#include "components/files/KOBFileFinderObjects.h"
#include "components/controls/AdvancedMemo.h"
#include "components/controls/DateTimeEdit.h"
#include "components/controls/EditWithButton.h"
#include "components/controls/ValueComboBoxes.h"
#include "components/labels/ColumnLabel.h"
#include "components/labels/MultiLabel.h"
#include "components/panels/CheckPanel.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/panels/ExpandablePanel.h"
#include "components/panels/HTMLPanel.h"
#include "components/panels/RawPanel.h"
#include "components/settings/SettingsContainerDialogs.h"
#include "components/settings/SettingsContainerIDBox.h"
#include "components/settings/SettingsContainerLists.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Pixel gaps of the control column. The 11 replaces the 3 above a control whose record asks for
// SpaceAbove; the 6 replaces the 3 below the control placed last once the next tab begins.
constexpr int kRightSpacing = 8;
constexpr int kTopSpacing = 3;
constexpr int kTopSpacingSpaceAbove = 11;
constexpr int kBottomSpacing = 3;
constexpr int kLastBottomSpacing = 6;
constexpr int kTabGap = 10;
constexpr int kContentMargin = 5;
// Dynamic property that ties a widget to its record or tab; SetTag writes it and TagOf reads it.
constexpr const char* kTagProperty = "scTag";

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// Cuts bytes below 33, so blanks as well as control characters, from both ends. The cast to
// unsigned matters: as signed chars the bytes of UTF-8 letters beyond ASCII would be negative and
// count as below 33.
std::string TrimControlChars(const std::string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) < 33) --e;
  return AText.substr(b, e - b);
}

void SetTag(QWidget* AControl, int32_t ATag) { AControl->setProperty(kTagProperty, ATag); }

// Gives -1 for a null or untagged object. Control() turns that into null, so a signal from such a
// widget ends there.
int32_t TagOf(const QObject* AControl) {
  const QVariant v = AControl ? AControl->property(kTagProperty) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

// Single-line fields: BuildControl makes a QLineEdit for each of these four types.
bool IsEditType(int32_t AType) { return AType >= 6 && AType <= 9; }
bool IsMemoType(int32_t AType) { return AType == 11 || AType == 12; }

// Known identifiers only: a number stands for an encoding or line break when
// it has a name of its own.
bool KnownCodePage(int32_t AValue) {
  TIntArray list;
  GetEncodingList(list);
  return AValue == 2 || AValue == 3 || std::find(list.begin(), list.end(), AValue) != list.end();
}

bool KnownLineBreak(int32_t AValue) {
  TIntArray list;
  GetLineBreakList(true, list);
  return (AValue >= 2 && AValue <= 4) || std::find(list.begin(), list.end(), AValue) != list.end();
}

// A number is tried first and is final: an unknown one fails instead of being looked up as a name,
// and AValue then keeps its old value.
bool CodePageFromText(const std::string& AText, int32_t& AValue) {
  int32_t n = 0;
  if (SettingsTextToInt(TrimControlChars(AText), n)) {
    if (!KnownCodePage(n)) return false;
    AValue = n;
    return true;
  }
  return TryEncodingFromName(AText, AValue);
}

bool LineBreakFromText(const std::string& AText, int32_t& AValue) {
  int32_t n = 0;
  if (SettingsTextToInt(TrimControlChars(AText), n)) {
    if (!KnownLineBreak(n)) return false;
    AValue = n;
    return true;
  }
  return TryLineBreakFromName(AText, AValue);
}

// The place in the table is the stored value, so "center" gives 2. The comparison is exact; case
// and blanks count.
bool AlignmentFromText(const std::string& AText, int32_t& AValue) {
  static const char* kNames[] = {"left", "right", "center"};
  for (int32_t i = 0; i < 3; ++i)
    if (AText == kNames[i]) return AValue = i, true;
  return false;
}

bool SizeTypeFromText(const std::string& AText, int32_t& AValue) {
  static const char* kNames[] = {"BestUnit", "Byte", "KB", "MB", "GB", "TB"};
  for (int32_t i = 0; i < 6; ++i)
    if (AText == kNames[i]) return AValue = i, true;
  return false;
}

// An empty path becomes "/", so an empty base folder has to be caught before, as the action list
// functions do with ActionListBaseFolder.
std::string WithTrailingDelimiter(const std::string& APath) {
  return !APath.empty() && APath.back() == '/' ? APath : APath + '/';
}

}  // namespace

// Strict conversion: the whole text must be one decimal number in the int32 range. "+5" gives 5,
// with the plus sign skipped by hand because from_chars refuses it; "12x", " 5" and "3000000000"
// fail and leave AValue alone.
bool SettingsTextToInt(const std::string& AText, int32_t& AValue) {
  const char* b = AText.data();
  const char* e = b + AText.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  int32_t v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  AValue = v;
  return true;
}

// ---------------------------------------------------------------------------
// Tab
// ---------------------------------------------------------------------------

TSettingsContainerTab::TSettingsContainerTab(TSettingsContainer* AContainer, const std::string& ACaption,
                                             const std::string& AINISection, TSettingsContainerTabType ATabType,
                                             TSettingsContainerTabContentType AContentType, int32_t ATabID,
                                             bool ADefaultActive, bool ADefaultOpen, int32_t AParentSectionTabID,
                                             bool AExecuteAlsoIfNotActive)
    : INISection(AINISection),
      ParentSectionTabID(AParentSectionTabID),
      DefaultValueActive(ADefaultActive),
      DefaultValueOpen(ADefaultOpen),
      ExecuteValueChangeAlsoIfThisTabIsNotActive(AExecuteAlsoIfNotActive),
      Container_(AContainer),
      TabID_(ATabID),
      Caption_(ACaption),
      TabType_(ATabType),
      ContentType_(AContentType) {}

void TSettingsContainerTab::SetCaption(const std::string& AValue) {
  Caption_ = AValue;
  if (auto* label = qobject_cast<QLabel*>(CaptionControl)) {
    label->setText(Q(AValue));
  } else if (auto* box = qobject_cast<QCheckBox*>(CaptionControl)) {
    // A check box takes & as a shortcut mark, so it is doubled; "A & B" would otherwise lose its
    // sign.
    box->setText(Q(ReplaceAll(AValue, "&", "&&")));
  }
}

// Shows or hides the content and brings the arrow and the menu item in line. A section's arrow
// calls back into this method through OnChange, so it is touched just when it differs; a second
// pass then finds nothing left to change.
void TSettingsContainerTab::SetTabOpen(bool AValue) {
  TabOpen_ = AValue;
  if (ContentPanel) ContentPanel->setVisible(AValue);
  if (auto* arrow = dynamic_cast<TImageCheckBox*>(RightControl)) {
    if (arrow->Checked() != AValue) arrow->SetChecked(AValue);
  }
  if (AValue && ContentPanel) ContentPanel->updateGeometry();
  if (Container_->MenuItem()) Container_->MenuItem()->setChecked(Container_->AnyTabOpen());
}

// Sets the flag and lets the check box do the rest: toggling it runs TabCheckBoxClick. If the box
// already shows the value but the flag differed, that handler is called directly, so the container
// still learns of the change. A tab without a check box just keeps the flag.
void TSettingsContainerTab::SetTabActive(bool AValue) {
  const bool changed = TabActive_ != AValue;
  TabActive_ = AValue;
  if (auto* box = qobject_cast<QCheckBox*>(CaptionControl); box && TabType_ == scTabTypeCheckBox) {
    if (box->isChecked() != AValue) {
      box->setChecked(AValue);  // toggled runs the activation handling
    } else if (changed) {
      Container_->TabCheckBoxClick(TabID_, AValue);
    }
  }
}

void TSettingsContainerTab::SetTabVisible(bool AValue) {
  if (TabVisible_ == AValue) return;
  TabVisible_ = AValue;
  if (OuterPanel) OuterPanel->setVisible(AValue);
}

// ---------------------------------------------------------------------------
// Container: data
// ---------------------------------------------------------------------------

TSettingsContainer::TSettingsContainer(QWidget* AParent) : QWidget(AParent) {
  resize(150, 300);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox_ = new QScrollArea(this);
  ScrollBox_->setFrameShape(QFrame::NoFrame);
  ScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox_->setWidgetResizable(true);
  ScrollContent_ = new QWidget(ScrollBox_);
  ScrollLayout_ = new QVBoxLayout(ScrollContent_);
  ScrollLayout_->setContentsMargins(0, 0, 0, 0);
  ScrollLayout_->setSpacing(0);
  // The stretch stays the last item and pushes the tabs to the top; AddTab inserts in front of it.
  ScrollLayout_->addStretch(1);
  ScrollBox_->setWidget(ScrollContent_);
  layout->addWidget(ScrollBox_);
}

TSettingsContainer::~TSettingsContainer() = default;

// Null for an id outside the list. Callers rely on that as a test for "no such tab", as
// UpdateCheckedTabCounts does with -1.
TSettingsContainerTab* TSettingsContainer::Tab(int32_t ATabID) const {
  return ATabID >= 0 && ATabID < TabCount() ? Tabs_[ATabID].get() : nullptr;
}

// The pointer goes into a vector and is good until the next control is added.
TSettingsContainerControl* TSettingsContainer::Control(int32_t AControlID) {
  return AControlID >= 0 && AControlID < ControlCount() ? &Controls_[AControlID] : nullptr;
}

const TSettingsContainerControl* TSettingsContainer::Control(int32_t AControlID) const {
  return AControlID >= 0 && AControlID < ControlCount() ? &Controls_[AControlID] : nullptr;
}

// Null when the control is unknown or has no list yet. The lists live beside the records and are
// found by index, which survives the growth of either vector.
const TSettingsContainerListInitializationDataArr* TSettingsContainer::ItemList(int32_t AControlID) const {
  const auto* r = Control(AControlID);
  if (!r || r->ItemListIndex < 0 || r->ItemListIndex >= static_cast<int32_t>(ItemLists_.size())) return nullptr;
  return &ItemLists_[r->ItemListIndex];
}

// Tabs without a check box are left out; AddTab switches label tabs on, and they would otherwise
// count.
int32_t TSettingsContainer::TabActiveCount() const {
  return static_cast<int32_t>(std::count_if(Tabs_.begin(), Tabs_.end(), [](const auto& t) {
    return t->TabActive() && t->TabType() == scTabTypeCheckBox;
  }));
}

void TSettingsContainer::SetShowNumberOfCheckedTabs(bool AValue) {
  if (ShowNumberOfCheckedTabs_ == AValue) return;
  ShowNumberOfCheckedTabs_ = AValue;
  UpdateCheckedTabCounts();
}

void TSettingsContainer::SetStrCaptionOptionButtons(const std::string& AValue) {
  if (StrCaptionOptionButtons_ == AValue) return;
  StrCaptionOptionButtons_ = AValue;
  for (const auto& t : Tabs_)
    if (auto* b = dynamic_cast<TPaddingButton*>(t->RightControl)) b->setText(Q(ReplaceAll(AValue, "&", "&&")));
}

// Lets go of the old action before taking the new one. triggered comes from the user and not from
// setChecked, so the updates SetTabOpen makes to the mark do not come back as clicks.
void TSettingsContainer::SetMenuItem(QAction* AValue) {
  if (MenuItem_) disconnect(MenuItem_, nullptr, this, nullptr);
  MenuItem_ = AValue;
  if (MenuItem_) {
    MenuItem_->setCheckable(true);
    connect(MenuItem_, &QAction::triggered, this, [this](bool) { MenuItemClick(); });
  }
}

// Tab ids run without gaps, as an id is also the index in Tabs_. With three tabs present, -1 and 3
// are accepted and both give 3; another number throws.
int32_t TSettingsContainer::CheckTabID(int32_t ATabID) const {
  const int32_t next = TabCount();
  if (ATabID == -1 || ATabID == next) return next;
  throw ESettingsContainerError("SC-TAB-ID " + std::to_string(ATabID) + " INCORRECT - REQUIRED=" +
                                std::to_string(next));
}

// Finds or makes the record for a new control. With two records, -1 appends number 2, while 5
// grows the list to six and leaves 2 to 4 for later calls. An id in use throws. Both ways of
// growing can move the records, so references taken before this call must not be used after it.
int32_t TSettingsContainer::CheckControlID(int32_t AControlID, const std::string& AINIKey) {
  const int32_t n = ControlCount();
  if (AControlID == -1) {
    Controls_.emplace_back();
    return n;
  }
  if (AControlID < -1) {
    // Not a valid record id: the same fault as an id in use.
    throw ESettingsContainerError("SC-CONTROL-ID " + std::to_string(AControlID) +
                                  " ALREADY IN USE - LEN=" + std::to_string(n) + " - INIKEY=" + AINIKey);
  }
  if (AControlID >= n) {
    Controls_.resize(static_cast<size_t>(AControlID) + 1);
    return AControlID;
  }
  if (!Controls_[AControlID].InUse) {
    // Starts from a fresh record, so nothing left in the free slot gets into the new control.
    Controls_[AControlID] = TSettingsContainerControl();
    return AControlID;
  }
  throw ESettingsContainerError("SC-CONTROL-ID " + std::to_string(AControlID) + " ALREADY IN USE - LEN=" +
                                std::to_string(n) + " - INIKEY=" + AINIKey);
}

// Gate for the calls that extend an existing control: an unknown, free or differently typed record
// throws. The const_cast lets this const method hand out a record for change.
TSettingsContainerControl& TSettingsContainer::RecordOfType(int32_t AControlID,
                                                            std::initializer_list<int32_t> ATypes) const {
  const auto* r = Control(AControlID);
  if (!r || !r->InUse || std::find(ATypes.begin(), ATypes.end(), r->ControlType) == ATypes.end()) {
    throw ESettingsContainerError("SC-CONTROL-ID " + std::to_string(AControlID) + " WRONG TYPE");
  }
  return const_cast<TSettingsContainerControl&>(*r);
}

// ---------------------------------------------------------------------------
// Add operations
// ---------------------------------------------------------------------------

int32_t TSettingsContainer::AddTab(const std::string& ACaption, const std::string& AINISection, int32_t ATabID,
                                   bool ADefaultValueActive, bool ADefaultValueOpen, int32_t ATabType,
                                   int32_t ATabContentType, int32_t AOpenMode, bool ACaptionBold,
                                   bool ASpaceAbove, bool AExecuteValueChangeAlsoIfThisTabIsNotActive) {
  // The id is checked first, so a wrong one throws before a widget exists.
  const int32_t id = CheckTabID(ATabID);
  if (ATabType == scTabTypeDefault) ATabType = DefaultTabType;
  if (ATabType < scTabTypeLabel || ATabType > scTabTypeHeader) ATabType = scTabTypeCheckBox;
  const auto content = ATabContentType == 1 ? scTabContentSection : scTabContentDefault;
  auto tab = std::make_unique<TSettingsContainerTab>(
      this, ACaption, AINISection, static_cast<TSettingsContainerTabType>(ATabType), content, id,
      ADefaultValueActive, ADefaultValueOpen, CurrentSectionTabID_, AExecuteValueChangeAlsoIfThisTabIsNotActive);
  // The plain pointer stays good after the move into Tabs_, since the unique_ptr moves but the tab
  // does not.
  TSettingsContainerTab* t = tab.get();

  // Panels: the outer one in the scroll box or in the open section.
  QWidget* parent = ScrollContent_;
  QVBoxLayout* parentLayout = ScrollLayout_;
  int insertAt = ScrollLayout_->count() - 1;  // before the stretch
  // While a section is open, a new tab goes to the end of that section's content, which has no
  // stretch to stay in front of.
  if (auto* section = Tab(CurrentSectionTabID_)) {
    parent = section->ContentPanel;
    parentLayout = static_cast<QVBoxLayout*>(section->ContentPanel->layout());
    insertAt = parentLayout->count();
  }
  t->OuterPanel = new TRawPanel(parent);
  auto* outer = new QVBoxLayout(t->OuterPanel);
  outer->setContentsMargins(0, ASpaceAbove ? kTabGap : 0, 0, 0);
  outer->setSpacing(0);
  parentLayout->insertWidget(insertAt, t->OuterPanel);
  HookWheel(t->OuterPanel);

  t->HeaderPanel = new TRawPanel(t->OuterPanel);
  SetTag(t->HeaderPanel, id);
  auto* header = new QHBoxLayout(t->HeaderPanel);
  header->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(t->HeaderPanel);
  HookWheel(t->HeaderPanel);

  t->ContentPanel = new TRawPanel(t->OuterPanel);
  auto* content_layout = new QVBoxLayout(t->ContentPanel);
  content_layout->setContentsMargins(0, kContentMargin, 0, kContentMargin);
  content_layout->setSpacing(0);
  // A section shows other tabs in its content, so just ordinary tabs get the background colour.
  if (content == scTabContentDefault) t->ContentPanel->SetColor(static_cast<TColor>(ColorTabContentBackground));
  outer->addWidget(t->ContentPanel);
  HookWheel(t->ContentPanel);

  if (t->TabType() == scTabTypeCheckBox) {
    auto* box = new QCheckBox(Q(ReplaceAll(ACaption, "&", "&&")), t->HeaderPanel);
    box->setObjectName(QString("cb_tab%1").arg(id));
    SetTag(box, id);
    connect(box, &QCheckBox::toggled, this, [this, id](bool on) { TabCheckBoxClick(id, on); });
    header->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    t->CaptionControl = box;
    HookWheel(box);
  } else {
    auto* label = new QLabel(Q(ACaption), t->HeaderPanel);
    label->setTextFormat(Qt::PlainText);
    SetTag(label, id);
    if (ACaptionBold) {
      QFont f = label->font();
      f.setBold(true);
      label->setFont(f);
    }
    if (t->TabType() == scTabTypeHeader && id != 0) header->setContentsMargins(0, 15, 0, 0);
    // A label has no click signal; eventFilter turns a press on it into opening or closing the
    // tab.
    label->installEventFilter(this);
    header->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    t->CaptionControl = label;
    HookWheel(label);
  }
  header->addStretch(1);
  if (ShowOptionButtons && t->TabType() != scTabTypeHeader) {
    if (content == scTabContentSection) {
      auto* arrow = new TImageCheckBox(t->HeaderPanel);
      arrow->setObjectName(QString("bt_tab%1").arg(id));
      arrow->SetIconSize(10);
      arrow->SetAutoSize(true);
      SetTag(arrow, id);
      arrow->OnChange = [this, id](TImageCheckBox* s) { SetTabOpen(id, s->Checked()); };
      header->addWidget(arrow, 0, Qt::AlignRight | Qt::AlignVCenter);
      t->RightControl = arrow;
      if (id != 0) header->setContentsMargins(0, 10, 0, 0);
      // A press on the free part of the header switches the section too, so the user need not hit
      // the small arrow.
      t->HeaderPanel->OnClick = [this, id](TRawPanel*) { ToggleTabOpen(id); };
    } else {
      auto* button = new TPaddingButton(Q(ReplaceAll(StrCaptionOptionButtons_, "&", "&&")), t->HeaderPanel);
      button->setObjectName(QString("bt_tab%1").arg(id));
      button->SetPaddingVertical(2);
      SetTag(button, id);
      connect(button, &QPushButton::clicked, this, [this, id]() { ToggleTabOpen(id); });
      header->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
      // The 3 pixels belong at the outer edge, and layout margins are not mirrored, so the side is
      // chosen by the direction at the time of the call.
      header->setContentsMargins(layoutDirection() == Qt::RightToLeft ? 3 : 0, 2,
                               layoutDirection() == Qt::RightToLeft ? 0 : 3, 2);
      t->RightControl = button;
      HookWheel(button);
    }
  }

  // Has to come before SetTabOpen, which asks the container whether a tab is open and must find
  // this one in the list.
  Tabs_.push_back(std::move(tab));
  const bool open = AOpenMode == 1 ? true : AOpenMode == 2 ? false : DefaultTabOpen;
  t->SetTabOpen(open);
  // Set at the end: the section's own panels are placed by then, and just the tabs that follow go
  // inside it.
  if (content == scTabContentSection) CurrentSectionTabID_ = id;
  // A label tab has no box to tick, so it counts as active from the start.
  if (t->TabType() == scTabTypeLabel) t->SetTabActive(true);
  return id;
}

// Common path of the Add calls: checks the type, claims an id and fills the record. No widget is
// made yet. The tab id is taken as given; a record whose tab does not exist is neither built nor
// reported.
int32_t TSettingsContainer::AddControl(int32_t AControlType, int32_t ATabID, int32_t ACaptionSprId,
                                       const std::string& ACaption, bool AStored, const std::string& AINIKey,
                                       int32_t AControlID, int32_t ADefaultValue, const std::string& ADefaultText,
                                       bool ASpaceAbove) {
  if (AControlType < 0 || AControlType > kSettingsContainerLastType) {
    throw ESettingsContainerError("SC-CONTROL-TYPE " + std::to_string(AControlType) + " UNKNOWN - INIKEY=" +
                                  AINIKey);
  }
  const int32_t id = CheckControlID(AControlID, AINIKey);
  TSettingsContainerControl& r = Controls_[id];
  r.TabID = ATabID;
  r.InUse = true;
  r.ControlType = AControlType;
  r.INIKey = AINIKey;
  r.Value = r.DefaultValue = ADefaultValue;
  r.Text = r.DefaultText = ADefaultText;
  r.Stored = AStored;
  r.Caption = ACaption;
  r.CaptionSprId = ACaptionSprId;
  r.SpaceAbove = ASpaceAbove;
  r.Nesting = CurrentNesting_;
  // Configuration lists the type needs, until the caller sets them.
  if (AControlType == 9) r.List = {-1, -1};
  if (IsMemoType(AControlType)) r.List = {100};
  if (AControlType == 20 || AControlType == 21) r.List = {0, 100, 1};
  return id;
}

int32_t TSettingsContainer::AddDescription(int32_t ATabID, int32_t ACaptionSprId, bool ASpaceAbove) {
  return AddControl(3, ATabID, ACaptionSprId, std::string(), false, std::string(), -1, 0, std::string(),
                    ASpaceAbove);
}

// Adds a box of value and key pairs. The record is made as type 17 and turned into 18 if a caption
// label is wanted. Option holds 2 for sorted or 1 for unsorted, which BuildControl tests by its
// parity. The item list starts empty and is found by index.
int32_t TSettingsContainer::AddIDComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                                          const std::string& ADefaultText, bool AWithCaptionLabel,
                                          const std::string& ACaption, int32_t ACaptionSprId, int32_t AControlID,
                                          bool AAllowEditing, bool ASpaceAbove, bool ASorted) {
  const int32_t id = AddControl(17, ATabID, ACaptionSprId, ACaption, true, AINIKey, AControlID, ADefaultValue,
                                ADefaultText, ASpaceAbove);
  auto& r = Controls_[id];
  r.AllowEditing = AAllowEditing;
  r.ControlType = AWithCaptionLabel ? 18 : 17;
  r.Option = ASorted ? 2 : 1;
  ItemLists_.emplace_back();
  r.ItemListIndex = static_cast<int32_t>(ItemLists_.size()) - 1;
  return id;
}

int32_t TSettingsContainer::AddComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                                        const std::string& ADefaultText, int32_t ACaptionSprId, int32_t AControlID,
                                        bool AAllowEditing, bool ASpaceAbove, bool ASorted) {
  return AddIDComboBox(ATabID, AINIKey, ADefaultValue, ADefaultText, true, std::string(), ACaptionSprId,
                       AControlID, AAllowEditing, ASpaceAbove, ASorted);
}

// Type 19 gets its list with the first item; 17 and 18 have had theirs since they were added. The
// result is the item's position in the list, not its value.
int32_t TSettingsContainer::AddComboBoxItemEx(int32_t AControlID, int32_t AValue, const std::string& AKey,
                                              int32_t ACaptionSprId, const std::string& ACaption) {
  auto& r = RecordOfType(AControlID, {17, 18, 19});
  if (r.ItemListIndex < 0) {
    ItemLists_.emplace_back();
    r.ItemListIndex = static_cast<int32_t>(ItemLists_.size()) - 1;
  }
  auto& list = ItemLists_[r.ItemListIndex];
  list.push_back({AValue, AKey, ACaptionSprId, ACaption});
  return static_cast<int32_t>(list.size()) - 1;
}

int32_t TSettingsContainer::AddCodePageComboBoxEx(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                                  bool AShowItemAutoDetect, bool AShowItemKeep,
                                                  bool AWithCaptionLabel, int32_t ACaptionSprId,
                                                  const std::string& /*ACaption*/, int32_t AControlID,
                                                  bool ASpaceAbove) {
  // The default goes in twice, as a number and as its decimal text.
  const int32_t id = AddControl(26, ATabID, ACaptionSprId, std::string(), true, AINIKey, AControlID, ADefault,
                                std::to_string(ADefault), ASpaceAbove);
  Controls_[id].List = {AShowItemAutoDetect ? 1 : 0, AShowItemKeep ? 1 : 0};
  if (!AWithCaptionLabel) qWarning("NOT IMPLEMENTED CODE PAGE CB WITHOUT TEXT");
  return id;
}

int32_t TSettingsContainer::AddLineBreakComboBoxEx(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                                   bool AShowItemAutoDetect, bool AShowItemKeep,
                                                   bool AShowItemSystem, bool AShowExtendedItems,
                                                   bool AWithCaptionLabel, int32_t ACaptionSprId,
                                                   const std::string& /*ACaption*/, int32_t AControlID,
                                                   bool ASpaceAbove) {
  const int32_t id = AddControl(27, ATabID, ACaptionSprId, std::string(), true, AINIKey, AControlID, ADefault,
                                std::to_string(ADefault), ASpaceAbove);
  // Four switches in the order in which BuildControl reads them: auto detect, keep, system,
  // extended. 1 shows the entries, 0 hides them.
  Controls_[id].List = {AShowItemAutoDetect ? 1 : 0, AShowItemKeep ? 1 : 0, AShowItemSystem ? 1 : 0,
                        AShowExtendedItems ? 1 : 0};
  if (!AWithCaptionLabel) qWarning("NOT IMPLEMENTED LINE BREAK CB WITHOUT TEXT");
  return id;
}

// Applies to controls added from now on. 0 is the tab itself, 1 the content of a check panel (type
// 4) added just before, and 2 that of a collapsible panel (type 5).
void TSettingsContainer::SetCurrentNesting(int32_t ANesting) {
  if (ANesting < 0 || ANesting > 2) {
    throw ESettingsContainerError("SC-NESTING " + std::to_string(ANesting) + " INCORRECT");
  }
  CurrentNesting_ = ANesting;
}

void TSettingsContainer::SetControlList(int32_t AControlID, const TIntArray& AList) {
  auto& r = RecordOfType(AControlID, {9, 11, 12, 20, 21});
  // Type 9 needs two numbers, a memo one and the number boxes three; for these an interval of 0 or
  // less throws as well.
  const size_t need = r.ControlType == 9 ? 2 : (IsMemoType(r.ControlType) ? 1 : 3);
  if (AList.size() != need || (r.ControlType >= 20 && AList[2] <= 0)) {
    throw ESettingsContainerError("SC-CONTROL-ID " + std::to_string(AControlID) + " WRONG LIST");
  }
  r.List = AList;
}

int32_t TSettingsContainer::AddRadioButton(int32_t AGroupID, int32_t AItemValue, const std::string& AItemKey,
                                           int32_t ACaptionSprId, const std::string& ACaption,
                                           int32_t AControlID, bool ASpaceAbove) {
  // The radio takes the group's tab. It is read before AddControl, whose growth of Controls_ would
  // leave a reference hanging; the group is then looked up again by index.
  const int32_t tab = RecordOfType(AGroupID, {15}).TabID;
  // Not stored itself: the group record keeps the chosen key under its own INI key.
  const int32_t id = AddControl(16, tab, ACaptionSprId, ACaption, false, std::string(), AControlID, 0, "0",
                                ASpaceAbove);
  auto& r = Controls_[id];
  r.GroupIndex = AGroupID;
  r.ItemValue = AItemValue;
  r.ItemKey = AItemKey;
  Controls_[AGroupID].ChildIDs.push_back(id);
  return id;
}

int32_t TSettingsContainer::AddListItem(int32_t AListID, const std::string& AItemKey, int32_t ACaptionSprId,
                                        const std::string& ACaption, int32_t AControlID) {
  const int32_t tab = RecordOfType(AListID, {34, 35}).TabID;
  // The order is saved as keys joined with |, so a key with that sign, or an empty one, could not
  // be found again on loading.
  if (AItemKey.empty() || AItemKey.find('|') != std::string::npos) {
    throw ESettingsContainerError("SC-LIST-ITEM-KEY " + AItemKey + " INCORRECT");
  }
  const int32_t id = AddControl(36, tab, ACaptionSprId, ACaption, false, std::string(), AControlID, 0,
                                std::string(), false);
  Controls_[id].ItemKey = AItemKey;
  auto& list = Controls_[AListID];
  list.ChildIDs.push_back(id);
  // List is the current order and DefaultList the one ResetToDefaults returns to; ChildIDs keeps
  // the order of adding.
  list.List.push_back(id);
  list.DefaultList.push_back(id);
  return id;
}

int32_t TSettingsContainer::AddColumnDefinition(int32_t AColumnType, int32_t ACaptionTextID) {
  if (AColumnType < 0 || AColumnType > 2) {
    throw ESettingsContainerError("SC-COLUMN-TYPE " + std::to_string(AColumnType) + " INCORRECT");
  }
  Columns_.push_back({AColumnType, ACaptionTextID});
  return static_cast<int32_t>(Columns_.size()) - 1;
}

int32_t TSettingsContainer::AddListViewColumn(int32_t AListViewID, int32_t AColumnDefinition,
                                              int32_t AControlID) {
  const auto& view = RecordOfType(AListViewID, {31});
  if (AColumnDefinition < 0 || AColumnDefinition >= static_cast<int32_t>(Columns_.size())) {
    throw ESettingsContainerError("SC-COLUMN " + std::to_string(AColumnDefinition) + " INCORRECT");
  }
  // Copied before AddControl, which can move the records and make view invalid.
  const int32_t tab = view.TabID;
  const int32_t id = AddControl(32, tab, Columns_[AColumnDefinition].CaptionTextID, std::string(), false,
                                std::string(), AControlID, 0, std::string(), false);
  // Option holds the index into Columns_, which ListButtonClick uses for the dialog's fields.
  Controls_[id].Option = AColumnDefinition;
  Controls_[AListViewID].ChildIDs.push_back(id);
  return id;
}

int32_t TSettingsContainer::AddListButtons(int32_t ATabID, int32_t AListViewID, int32_t AControlID) {
  RecordOfType(AListViewID, {31});
  // The list view's id travels as the default value: it ends up in Value, where ListButtonClick
  // reads it, and ResetToDefaults puts the same number back.
  const int32_t id = AddControl(33, ATabID, -1, std::string(), false, std::string(), AControlID, AListViewID,
                                std::string(), false);
  return id;
}

int32_t TSettingsContainer::AddActionListChooser(int32_t ATabID, const std::string& AINIKey,
                                                 const std::string& ADefaultText, const std::string& ASubFolder,
                                                 const std::string& AExtension, int32_t AFilterMode,
                                                 int32_t AControlID) {
  // The extension must be there and hold no slash, and the subfolder may not contain two dots in a
  // row; both are used later to find files below the base folder.
  if (AExtension.empty() || AExtension.find('/') != std::string::npos ||
      ASubFolder.find("..") != std::string::npos) {
    throw ESettingsContainerError("SC-ACTIONLIST " + ASubFolder + " " + AExtension + " INCORRECT");
  }
  const int32_t id = AddControl(37, ATabID, -1, std::string(), true, AINIKey, AControlID, 0, ADefaultText, false);
  TSettingsContainerActionListWrapper w;
  w.ControlID = id;
  w.SubFolder = ASubFolder;
  w.Extension = AExtension;
  w.FilterMode = AFilterMode;
  Wrappers_.push_back(w);
  // For type 37 GroupIndex is the place in Wrappers_, not a radio group.
  Controls_[id].GroupIndex = static_cast<int32_t>(Wrappers_.size()) - 1;
  return id;
}

void TSettingsContainer::SetTabCaptionSprId(int32_t ATabID, int32_t ACaptionSprId) {
  if (auto* t = Tab(ATabID)) t->CaptionSprId = ACaptionSprId;
}

bool TSettingsContainer::GetTabActive(int32_t ATabID) const {
  const auto* t = Tab(ATabID);
  return t && t->TabActive();
}

void TSettingsContainer::SetTabActive(int32_t ATabID, bool AActive) {
  if (auto* t = Tab(ATabID)) t->SetTabActive(AActive);
}

// ---------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------

void TSettingsContainer::HookWheel(QWidget* AControl) {
  // Combo boxes are left out, so the wheel keeps its own meaning there; over the other hooked
  // widgets eventFilter scrolls the page.
  if (AControl && !qobject_cast<QComboBox*>(AControl)) AControl->installEventFilter(this);
}

// Sees the events of the hooked widgets first. A wheel step moves the page: one notch of 120 gives
// 120 / 10 = 12 units of the scroll bar. A press on a tab's caption label opens or closes that
// tab; other labels and events go on as usual.
bool TSettingsContainer::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::Wheel && !qobject_cast<QComboBox*>(AWatched)) {
    auto* wheel = static_cast<QWheelEvent*>(AEvent);
    QScrollBar* bar = ScrollBox_->verticalScrollBar();
    bar->setValue(bar->value() - wheel->angleDelta().y() / 10);
    return true;  // the container scrolls, not the control
  }
  if (AEvent->type() == QEvent::MouseButtonPress) {
    if (auto* label = qobject_cast<QLabel*>(AWatched)) {
      for (const auto& t : Tabs_) {
        if (t->CaptionControl == label) {
          const bool open = !t->TabOpen();
          SetTabOpen(t->TabID(), open);
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

// Appends three items to the column: gap above, row with the control, gap below. MakeCaptionLabel
// counts on exactly these three being last, so a change here needs one there. The row is
// remembered because its margins depend on the text direction.
void TSettingsContainer::Place(int32_t AID, QWidget* AControl, QVBoxLayout* ALayout, bool ASpaceAbove) {
  SetTag(AControl, AID);
  // Boxes follow the panel's width instead of widening it to their longest
  // item (the panel never scrolls sideways).
  if (auto* box = qobject_cast<QComboBox*>(AControl)) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
  }
  ALayout->addSpacing(ASpaceAbove ? kTopSpacingSpaceAbove : kTopSpacing);
  auto* row = new QHBoxLayout();
  RowLayouts_.push_back(row);
  SetRowMargins(row);
  row->addWidget(AControl);
  ALayout->addLayout(row);
  ALayout->addSpacing(kBottomSpacing);
  // Kept so that BuildControls can enlarge this gap if no further control follows in the tab.
  LastBottom_ = ALayout->itemAt(ALayout->count() - 1)->spacerItem();
  HookWheel(AControl);
}

QLabel* TSettingsContainer::MakeCaptionLabel(int32_t AID, QVBoxLayout* ALayout, bool ASpaceAbove) {
  // Inserted before the control's top spacing, so it stands directly above.
  auto* label = new QLabel(Q(Controls_[AID].Caption));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  SetTag(label, AID);
  // With 3 items from an earlier control the column has 6 after Place, so at is 3. The label's own
  // three items go in at 3, 4 and 5 and push the control down.
  const int at = ALayout->count() - 3;  // spacing, control row, spacing of the control
  auto* row = new QHBoxLayout();
  RowLayouts_.push_back(row);
  SetRowMargins(row);
  row->addWidget(label);
  ALayout->insertSpacing(at, ASpaceAbove ? kTopSpacingSpaceAbove : kTopSpacing);
  ALayout->insertLayout(at + 1, row);
  ALayout->insertSpacing(at + 2, kBottomSpacing);
  HookWheel(label);
  Controls_[AID].LabelControl = label;
  return label;
}

// Turns the records into widgets, once; a second call does nothing. For each tab the records are
// walked in id order, so the ids decide the order on the page and not the order in which the
// controls were added.
void TSettingsContainer::BuildControls() {
  if (Built_) return;
  Indent_ = QFontMetrics(font()).horizontalAdvance("ww") - 2;
  for (const auto& t : Tabs_) {
    // A new tab begins, so the control placed last was the end of an earlier one.
    if (LastBottom_) {
      LastBottom_->changeSize(0, kLastBottomSpacing, QSizePolicy::Minimum, QSizePolicy::Fixed);
      LastBottom_ = nullptr;
    }
    QWidget* parent = t->ContentPanel;
    auto* layout = static_cast<QVBoxLayout*>(parent->layout());
    int32_t nesting = 0;
    for (int32_t id = 0; id < ControlCount(); ++id) {
      auto& r = Controls_[id];
      if (!r.InUse || r.TabID != t->TabID()) continue;
      // The nesting changes, so the target panel does too. Going to 1 or 2 needs the record
      // directly before, id - 1, to be a built panel of type 4 or 5; if it is not, the current
      // parent stays. Records that follow with the same nesting go into the same panel.
      if (r.Nesting != nesting) {
        const auto* prev = Control(id - 1);
        if (r.Nesting == 0) {
          parent = t->ContentPanel;
          layout = static_cast<QVBoxLayout*>(parent->layout());
        } else if (r.Nesting == 1 && prev && prev->InUse && prev->ControlType == 4 && prev->Control) {
          parent = static_cast<TCheckPanel*>(prev->Control)->ContentTab();
          if (!parent->layout()) {
            auto* l = new QVBoxLayout(parent);
            l->setContentsMargins(0, 3, 0, 0);
            l->setSpacing(0);
          }
          layout = static_cast<QVBoxLayout*>(parent->layout());
        } else if (r.Nesting == 2 && prev && prev->InUse && prev->ControlType == 5 && prev->Control) {
          auto* panel = static_cast<TCollapsiblePanel*>(prev->Control);
          parent = panel->Tab();
          if (!parent->layout()) {
            auto* l = new QVBoxLayout(parent);
            l->setContentsMargins(0, 3, 0, 0);
            l->setSpacing(0);
          }
          layout = static_cast<QVBoxLayout*>(parent->layout());
        }
      }
      BuildControl(id, parent, layout);
      nesting = r.Nesting;
    }
  }
  // Set before the values are applied, as ApplyValuesToControls returns at once while it is off.
  // The action lists are filled first, so a stored name can find its entry.
  Built_ = true;
  if (!Wrappers_.empty()) FillActionListCombos();
  ApplyValuesToControls();
}

// Makes the widget for one record and places it; widgets that take input are connected to
// ControlValueChange. For types with a caption label the larger gap goes to the label, so Place
// gets false for the control itself. The reference r is good throughout, because Controls_ does
// not grow while building.
void TSettingsContainer::BuildControl(int32_t AID, QWidget* AParent, QVBoxLayout* ALayout) {
  auto& r = Controls_[AID];
  const int32_t type = r.ControlType;
  // Captures just this, so the copies kept in the signal handlers stay valid after BuildControl
  // has returned.
  auto vc = [this](QWidget* w) { ControlValueChange(w); };
  switch (type) {
    case 0:
    case 1: {
      auto* label = new QLabel(Q(r.Caption), AParent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      Place(AID, label, ALayout, r.SpaceAbove);
      r.Control = label;
      break;
    }
    case 2: {
      auto* label = new TColumnLabel(AParent);
      label->SetCaption(r.Caption);
      Place(AID, label, ALayout, r.SpaceAbove);
      r.Control = label;
      break;
    }
    case 4: {
      auto* panel = new TCheckPanel(AParent);
      panel->SetOpen(false);
      panel->SetCaption(ReplaceAll(r.Caption, "&", "&&"));
      Place(AID, panel, ALayout, r.SpaceAbove);
      panel->OnChange = [vc](TCheckPanel* p) { vc(p); };
      r.Control = panel;
      break;
    }
    case 3: {
      auto* panel = new THTMLPanel(AParent);
      panel->Params.LinkColor = ColorLinks;
      panel->AutoCreateLineBreaks = true;
      panel->AutoCreateLinks = true;
      panel->URLAppendix = URLAppendix;
      panel->URLAppendixForURLPart = URLAppendixForURLPart;
      panel->SetAutoSize(true);
      panel->setAccessibleName(Q(r.Caption));  // the control text; the mark-up comes with the language
      Place(AID, panel, ALayout, r.SpaceAbove);
      r.Control = panel;
      break;
    }
    case 5: {
      auto* panel = new TCollapsiblePanel(AParent);
      panel->SetCaptionBold(false);
      panel->SetCaption(r.Caption);
      panel->SetOpen(false);
      Place(AID, panel, ALayout, r.SpaceAbove);
      r.Control = panel;
      break;
    }
    case 6:
    case 7:
    case 9: {
      auto* edit = new QLineEdit(AParent);
      Place(AID, edit, ALayout, type == 6 && r.SpaceAbove);
      connect(edit, &QLineEdit::textChanged, this, [vc, edit](const QString&) { vc(edit); });
      r.Control = edit;
      if (type == 7) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      if (type == 9) {
        auto* label = MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
        // The two-part label takes the caption label's place.
        auto* multi = new TMultiLabel(AParent);
        multi->SetCaptionLeft(r.Caption);
        multi->SetCaptionCenter("");
        multi->SetCaptionRight("");
        multi->SetWordWrapLeft(mwtDotsRightAndHideOthers);
        SetTag(multi, AID);
        // MakeCaptionLabel has put the label into a row of this column. That row is searched for,
        // and the layout item that replaceWidget hands back has to be deleted here.
        for (int i = 0; i < ALayout->count(); ++i) {
          if (auto* row = ALayout->itemAt(i)->layout(); row && row->indexOf(label) >= 0) {
            delete row->replaceWidget(label, multi);
            break;
          }
        }
        delete label;
        HookWheel(multi);
        r.LabelControl = multi;
      }
      break;
    }
    case 8: {
      // The field and its text share a row panel. Place tags the panel, so the field needs a tag
      // of its own: ControlValueChange finds the record by the sender.
      auto* row = new TRawPanel(AParent);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      auto* edit = new QLineEdit(row);
      edit->setFixedWidth(50);
      SetTag(edit, AID);
      connect(edit, &QLineEdit::textChanged, this, [vc, edit](const QString&) { vc(edit); });
      auto* label = new QLabel(row);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      h->addWidget(edit);
      h->addWidget(label, 1);
      HookWheel(edit);
      HookWheel(label);
      Place(AID, row, ALayout, r.SpaceAbove);
      r.Control = edit;
      r.LabelControl = label;
      break;
    }
    case 10: {
      auto* button = new TPaddingButton(Q(r.Caption));
      SetTag(button, AID);
      connect(button, &QPushButton::clicked, this, [this, AID]() {
        if (OnButtonClick) OnButtonClick(this, AID);
      });
      HookWheel(button);
      // Buttons with consecutive ids share one row: if the record before is a built button too,
      // its row panel takes this one, in front of the stretch. Place is not called then, so no
      // further gap is added.
      const auto* prev = Control(AID - 1);
      QWidget* row = prev && prev->InUse && prev->ControlType == 10 && prev->Control
                         ? prev->Control->parentWidget()
                         : nullptr;
      if (row && row->property("scButtonRow").toBool()) {
        static_cast<QHBoxLayout*>(row->layout())->insertWidget(row->layout()->count() - 1, button);
      } else {
        auto* panel = new TRawPanel(AParent);
        panel->setProperty("scButtonRow", true);
        auto* h = new QHBoxLayout(panel);
        h->setContentsMargins(0, 0, 0, 2);
        h->setSpacing(4);
        h->addWidget(button);
        h->addStretch(1);
        Place(AID, panel, ALayout, r.SpaceAbove);
      }
      button->setParent(button->parentWidget());
      r.Control = button;
      break;
    }
    case 11:
    case 12: {
      auto* panel = new TExpandablePanel(AParent);
      // The first list entry is the wanted height. At 100 the panel may shrink to 50 and the memo
      // to 39, which leaves 11 pixels for the resize area; at 60 the floor of 35 applies and the
      // memo may shrink to 24.
      const int32_t height = r.List.empty() ? 100 : r.List[0];
      panel->SetShowButtonPlus(true);
      panel->SetResizeAreaBottom(11);
      panel->setMinimumHeight(std::max(height / 2, 35));
      panel->resize(panel->width(), height);
      panel->OnButtonPlusClick = [this, AID](TExpandablePanel*) { MemoPlusClick(AID); };
      auto* inner = new QVBoxLayout(panel);
      inner->setContentsMargins(0, 0, 0, 11);
      auto* memo = new TAdvancedMemo(panel);
      SetTag(memo, AID);
      memo->setMinimumHeight(std::max(height / 2, 35) - 11);
      inner->addWidget(memo);
      if (FontMemoMonospace && !FontMonospaceName.empty()) {
        QFont f = memo->font();
        f.setFamily(Q(FontMonospaceName));
        if (FontMonospaceSize > 0) f.setPointSize(FontMonospaceSize);
        memo->setFont(f);
      }
      Place(AID, panel, ALayout, type == 11 && r.SpaceAbove);
      SetTag(memo, AID);
      connect(memo, &QPlainTextEdit::textChanged, this, [vc, memo]() { vc(memo); });
      r.Control = memo;
      if (type == 12) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 13: {
      auto* box = new TCheckBoxML(Q(ReplaceAll(r.Caption, "&", "&&")), AParent);
      Place(AID, box, ALayout, r.SpaceAbove);
      connect(box, &QCheckBox::toggled, this, [vc, box](bool) { vc(box); });
      r.Control = box;
      break;
    }
    case 14:
    case 16: {
      auto* radio = new TRadioButtonML(Q(ReplaceAll(r.Caption, "&", "&&")), AParent);
      // Radios of one group exclude each other; a radio on its own stands alone.
      radio->setAutoExclusive(type == 16);
      Place(AID, radio, ALayout, r.SpaceAbove);
      connect(radio, &QRadioButton::toggled, this, [vc, radio](bool) { vc(radio); });
      r.Control = radio;
      break;
    }
    case 17:
    case 18: {
      auto* box = new TSettingsContainerIDBox(AParent);
      box->SetAllowEditing(r.AllowEditing);
      box->setMaxVisibleItems(26);
      // Items with a text id get their caption through GetText and pass the id to the box; the
      // others bring their caption along.
      if (const auto* items = ItemList(AID)) {
        for (const auto& item : *items) {
          if (item.CaptionSprId >= 0) {
            box->AddItemByTextID(item.CaptionSprId, item.Key, item.Value);
            box->SetItemText(box->ItemCountIDs() - 1, GetText(item.CaptionSprId));
          } else {
            box->AddItem(item.Caption, item.Key, item.Value);
          }
        }
      }
      box->SetSorted(r.Option % 2 == 0);
      Place(AID, box, ALayout, type == 17 && r.SpaceAbove);
      box->OnChange = [vc](TSettingsContainerIDBox* s) { vc(s); };
      r.Control = box;
      if (type == 18) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 19:
    case 37: {
      auto* box = new QComboBox(AParent);
      TakeWheelOnlyWithFocus(box);
      box->setEditable(type == 19);
      box->setMaxVisibleItems(15);
      if (type == 19) {
        if (const auto* items = ItemList(AID))
          for (const auto& item : *items) box->addItem(Q(item.Caption));
      }
      Place(AID, box, ALayout, false);
      connect(box, &QComboBox::currentTextChanged, this, [vc, box](const QString&) { vc(box); });
      r.Control = box;
      // Type 37 has no caption label but a second row with three buttons. The wrapper remembers
      // the widgets, so that FillActionListCombos can show or hide the box and two of the buttons.
      if (type == 19) {
        MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      } else if (r.GroupIndex >= 0 && r.GroupIndex < static_cast<int32_t>(Wrappers_.size())) {
        auto& w = Wrappers_[r.GroupIndex];
        w.ComboBox = box;
        auto* row = new TRawPanel(AParent);
        SetTag(row, AID);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 5);
        h->setSpacing(7);
        TPaddingButton* buttons[3];
        for (int i = 0; i < 3; ++i) {
          buttons[i] = new TPaddingButton(QString("Button%1").arg(i + 1), row);
          SetTag(buttons[i], i + 1);
          HookWheel(buttons[i]);
          h->addWidget(buttons[i]);
        }
        h->addStretch(1);
        const auto* keep = LastBottom_;
        Place(AID, row, ALayout, false);
        SetTag(row, AID);
        (void)keep;
        w.ButtonNew = buttons[0];
        w.ButtonEdit = buttons[1];
        w.ButtonDelete = buttons[2];
      }
      break;
    }
    case 22:
    case 23: {
      auto* box = new TFileFormatComboBox(AParent);
      if (r.Option >= 0 && r.Option <= 6) box->SetProfileIndex(r.Option);
      Place(AID, box, ALayout, type == 22 && r.SpaceAbove);
      box->OnChange = [vc](TFileFormatComboBox* s) { vc(s); };
      r.Control = box;
      if (type == 23) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 26: {
      auto* box = new TCodePageComboBox(AParent);
      box->SetShowItemAutoDetect(r.List.size() > 0 && r.List[0] == 1);
      box->SetShowItemKeep(r.List.size() > 1 && r.List[1] == 1);
      // Set before OnChange is assigned, so the default does not count as a user change.
      box->SetCodePage(r.DefaultValue);
      Place(AID, box, ALayout, false);
      box->OnChange = [vc](TCodePageComboBox* s) { vc(s); };
      r.Control = box;
      MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 27: {
      auto* box = new TLineBreakComboBox(AParent);
      box->SetShowItemAutoDetect(r.List.size() > 0 && r.List[0] == 1);
      box->SetShowItemKeep(r.List.size() > 1 && r.List[1] == 1);
      box->SetShowItemSystem(r.List.size() > 2 && r.List[2] == 1);
      box->SetShowExtendedItems(r.List.size() > 3 && r.List[3] == 1);
      box->SetLineBreak(r.DefaultValue);
      Place(AID, box, ALayout, false);
      box->OnChange = [vc](TLineBreakComboBox* s) { vc(s); };
      r.Control = box;
      MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 20:
    case 21: {
      auto* box = new TNumberComboBox(AParent);
      if (r.List.size() >= 3) {
        box->SetValueMax(r.List[1]);
        box->SetValueMin(r.List[0]);
        box->SetValueInterval(r.List[2]);
      }
      box->SetAllowEditing(r.AllowEditing);
      Place(AID, box, ALayout, false);
      box->OnChange = [vc](QComboBox* b) { vc(b); };
      r.Control = box;
      if (type == 21) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 24: {
      auto* box = new TAlignmentComboBox(AParent);
      Place(AID, box, ALayout, false);
      box->OnChange = [vc](QComboBox* b) { vc(b); };
      r.Control = box;
      MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 25: {
      auto* box = new TSizeTypeComboBox(AParent);
      Place(AID, box, ALayout, false);
      box->OnChange = [vc](QComboBox* b) { vc(b); };
      r.Control = box;
      MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 28:
    case 29: {
      auto* edit = new TDateTimeEdit(AParent);
      Place(AID, edit, ALayout, type == 28 && r.SpaceAbove);
      edit->OnChange = [vc](TDateTimeEdit* e) { vc(e); };
      r.Control = edit;
      if (type == 29) MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 30: {
      auto* edit = new TEditWithButton(AParent);
      Place(AID, edit, ALayout, false);
      edit->OnChange = [vc](TEditWithButton* e) { vc(e); };
      r.Control = edit;
      MakeCaptionLabel(AID, ALayout, r.SpaceAbove);
      break;
    }
    case 31: {
      auto* view = SCCreateListView(AParent, static_cast<int32_t>(r.ChildIDs.size()));
      Place(AID, view, ALayout, r.SpaceAbove);
      r.Control = view;
      break;
    }
    case 33: {
      auto* row = new TRawPanel(AParent);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 5);
      h->setSpacing(7);
      for (int i = 1; i <= 4; ++i) {
        auto* button = new TPaddingButton(QString("Button%1").arg(i), row);
        SetTag(button, i);
        connect(button, &QPushButton::clicked, this, [this, AID, i]() { ListButtonClick(AID, i); });
        HookWheel(button);
        h->addWidget(button);
      }
      h->addStretch(1);
      Place(AID, row, ALayout, false);
      r.Control = row;
      break;
    }
    case 34:
    case 35: {
      std::vector<TSCListBoxEntry> entries;
      for (int32_t c : r.ChildIDs)
        if (const auto* item = Control(c)) entries.push_back({item->Caption, c, item->ItemKey, item->CaptionSprId});
      // When the list reports a new order, it is read from the widget into the record before the
      // container passes it on. The record is looked up by id because the callback outlives this
      // call's reference.
      auto* list = SCCreateListBox(AParent, entries, [this, AID]() {
        if (auto* rec = Control(AID)) SCListBoxGetIDs(rec->Control, rec->List);
        ListRearranged(AID);
      });
      Place(AID, list, ALayout, r.SpaceAbove);
      r.Control = list;
      break;
    }
    default:
      // 15, 32, 36 have no control of their own.
      break;
  }
}

// Fills the boxes with file names stripped of folder and ending: with the folder "/a/lists/" and
// the extension "txt", "/a/lists/copy.txt" becomes "copy". Without a file the box and the edit and
// delete buttons are hidden, while the first button stays.
void TSettingsContainer::FillActionListCombos() {
  const std::string base = ActionListBaseFolder.empty() ? GetAppDir() : WithTrailingDelimiter(ActionListBaseFolder);
  for (auto& w : Wrappers_) {
    if (w.ControlID < 0) continue;
    const std::string folder = WithTrailingDelimiter(base + w.SubFolder);
    TFileFinderObj finder;
    finder.Path = folder;
    finder.Execute();
    TStrArray files;
    finder.GetFilesOfFolder(folder, w.Extension, files);
    const auto* r = Control(w.ControlID);
    if (!r || r->Control != w.ComboBox || !w.ComboBox) continue;
    // Clearing and refilling would otherwise report changes and overwrite the record's text. The
    // text shown before is set again below.
    const QSignalBlocker block(w.ComboBox);
    const QString text = w.ComboBox->currentText();
    w.ComboBox->clear();
    for (const auto& f : files) w.ComboBox->addItem(Q(ReplaceAll(ReplaceAll(f, folder, ""), "." + w.Extension, "")));
    w.ComboBox->setCurrentText(text);
    const bool any = !files.empty();
    w.ComboBox->setVisible(any);
    if (w.ButtonEdit) w.ButtonEdit->setVisible(any);
    if (w.ButtonDelete) w.ButtonDelete->setVisible(any);
  }
}

bool TSettingsContainer::GetActionListInfo(int32_t AControlID, std::string& AFolder, std::string& AActionListName,
                                           std::string& AExtension) const {
  // The outputs are emptied first, so a failed call leaves empty strings and not old ones.
  AFolder.clear();
  AActionListName.clear();
  AExtension.clear();
  const auto* r = Control(AControlID);
  if (!r || !r->InUse || r->ControlType != 37 || r->GroupIndex < 0 ||
      r->GroupIndex >= static_cast<int32_t>(Wrappers_.size()))
    return false;
  const auto& w = Wrappers_[r->GroupIndex];
  // The name is read from the live box and not from the record, so the call needs built controls.
  if (!w.ComboBox || r->Control != w.ComboBox) return false;
  const std::string base = ActionListBaseFolder.empty() ? GetAppDir() : WithTrailingDelimiter(ActionListBaseFolder);
  AFolder = WithTrailingDelimiter(base + w.SubFolder);
  AExtension = w.Extension;
  AActionListName = w.ComboBox->currentText().toStdString();
  return true;
}

void TSettingsContainer::SetRowMargins(QHBoxLayout* ARow) const {
  // Layout margins are not mirrored: the indent goes to the leading side.
  if (layoutDirection() == Qt::RightToLeft) {
    ARow->setContentsMargins(kRightSpacing, 0, Indent_, 0);
  } else {
    ARow->setContentsMargins(Indent_, 0, kRightSpacing, 0);
  }
}

void TSettingsContainer::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  // Right to left mirrors the layouts; only the indents are set anew.
  if (AEvent->type() == QEvent::LayoutDirectionChange)
    for (auto* row : RowLayouts_) SetRowMargins(row);
}

// ---------------------------------------------------------------------------
// Values and INI
// ---------------------------------------------------------------------------

std::string TSettingsContainer::GetText(int32_t ATextID) const {
  std::string text;
  if (OnGetText) OnGetText(ATextID, text);
  return text;
}

int32_t TSettingsContainer::GetControlValue(int32_t AControlID, int32_t ADefault) const {
  const auto* r = Control(AControlID);
  return r ? r->Value : ADefault;
}

// AMode says which argument leads: 0 stores both as given, 1 starts from the number and looks up
// the text, 2 starts from the text and looks up the number. With the items 1 "a" and 2 "b", the
// text "b" in mode 2 stores 2 and "b"; an unknown "c" gives false and changes nothing. Types
// without a case here store both arguments as given.
bool TSettingsContainer::SetControlValue(int32_t AControlID, const std::string& AText, int32_t AValue, bool AApply,
                                         int32_t AMode) {
  bool ok = false;
  if (auto* r = Control(AControlID)) {
    int32_t value = AValue;
    std::string text = AText;
    ok = true;
    switch (r->ControlType) {
      case 17:
      case 18: {
        if (AMode == 1) {
          GetItemKeyByValue(AControlID, AValue, text);
        } else if (AMode == 2) {
          const auto* items = ItemList(AControlID);
          // GetItemValueByKey returns 0 for an unknown key, which can also be a real value, so the
          // key is looked for first.
          ok = items && std::any_of(items->begin(), items->end(), [&](const auto& i) { return i.Key == AText; });
          if (ok) value = GetItemValueByKey(AControlID, AText);
        }
        break;
      }
      case 15:
        if (AMode == 2) {
          const auto& kids = r->ChildIDs;
          ok = std::any_of(kids.begin(), kids.end(), [&](int32_t c) {
            const auto* k = Control(c);
            return k && k->ItemKey == AText;
          });
          if (ok) value = GetRadioGroupValueByKey(AControlID, AText, r->DefaultValue);
        }
        break;
      case 24:
        if (AMode == 2) ok = AlignmentFromText(AText, value);
        break;
      case 25:
        if (AMode == 2) ok = SizeTypeFromText(AText, value);
        break;
      case 26:
        if (AMode == 2) ok = CodePageFromText(AText, value);
        // The text is brought to the ISO name, so a number given as text ends up as a name in the
        // record too.
        if (ok && AMode != 0) text = EncodingToISOName(value);
        break;
      case 27:
        if (AMode == 2) ok = LineBreakFromText(AText, value);
        if (ok && AMode != 0) text = LineBreakToISOName(value);
        break;
      default:
        break;
    }
    if (ok) {
      r->Value = value;
      r->Text = text;
      r->Modified = true;
    }
  }
  // Runs even after a refusal, so the widgets show what the records hold.
  if (AApply) ApplyValuesToControls();
  return ok;
}

// A text that is no number passes 0 along; for the types with keys or names, mode 2 replaces it.
bool TSettingsContainer::SetControlValueText(int32_t AControlID, const std::string& AText, bool AApply) {
  int32_t n = 0;
  if (!SettingsTextToInt(AText, n)) n = 0;
  return SetControlValue(AControlID, AText, n, AApply, 2);
}

int32_t TSettingsContainer::GetItemValueByKey(int32_t AControlID, const std::string& AKey) const {
  if (const auto* items = ItemList(AControlID))
    for (const auto& i : *items)
      if (i.Key == AKey) return i.Value;
  return 0;
}

void TSettingsContainer::GetItemKeyByValue(int32_t AControlID, int32_t AValue, std::string& AKey) const {
  AKey.clear();
  if (const auto* items = ItemList(AControlID))
    for (const auto& i : *items)
      if (i.Value == AValue) {
        AKey = i.Key;
        return;
      }
}

int32_t TSettingsContainer::GetRadioGroupValueByKey(int32_t AControlID, const std::string& AKey,
                                                    int32_t ADefault) const {
  if (const auto* g = Control(AControlID))
    for (int32_t c : g->ChildIDs)
      if (const auto* k = Control(c); k && k->ItemKey == AKey) return k->ItemValue;
  return ADefault;
}

// Joins the keys in the current order: the ids 7, 5 with the keys c and a give "c|a".
void TSettingsContainer::JoinListKeys(int32_t AControlID, std::string& AText) const {
  AText.clear();
  const auto* r = Control(AControlID);
  if (!r) return;
  bool first = true;
  for (int32_t c : r->List) {
    const auto* k = Control(c);
    if (!first) AText += '|';
    AText += k ? k->ItemKey : std::string();
    first = false;
  }
}

// Reads a saved order back into ids. With the children 5, 6, 7 under the keys a, b, c the text
// "c|a" becomes "|c|a|", then "|7|5|", and so 7, 5. The missing 6 is appended, which gives 7, 5,
// 6. An id that occurs twice is taken once.
void TSettingsContainer::ParseListKeys(int32_t AControlID, const std::string& AText, TIntArray& AIDs) const {
  AIDs.clear();
  const auto* r = Control(AControlID);
  if (!r) return;
  // The bars at both ends let a key be matched as a whole, so "a" is not found inside "ab".
  std::string s = "|" + AText + "|";
  for (int32_t c : r->ChildIDs) {
    const auto* k = Control(c);
    if (!k) continue;
    const std::string key = "|" + k->ItemKey + "|";
    const size_t at = s.find(key);
    if (at != std::string::npos) s.replace(at, key.size(), "|" + std::to_string(c) + "|");
  }
  TStrArray parts;
  Explode(parts, "|", s);
  for (const auto& p : parts) {
    int32_t n = 0;
    if (SettingsTextToInt(p, n) && std::find(AIDs.begin(), AIDs.end(), n) == AIDs.end()) AIDs.push_back(n);
  }
  // A short list is filled up with the missing children. If the number still does not fit, as with
  // the text "99|a" that leads to 99, 5, 6, 7 for three children, the default order is used.
  if (AIDs.size() != r->DefaultList.size()) {
    for (int32_t c : r->ChildIDs)
      if (std::find(AIDs.begin(), AIDs.end(), c) == AIDs.end()) AIDs.push_back(c);
    if (AIDs.size() != r->DefaultList.size()) AIDs = r->DefaultList;
  }
}

// Copies one record into its widget, by type. Does nothing before the widget exists; types without
// a branch here, such as the single radio (16), are left alone.
void TSettingsContainer::WriteValueToControl(int32_t AID) {
  auto& r = Controls_[AID];
  QWidget* c = r.Control;
  if (!c) return;
  const int32_t type = r.ControlType;
  if (IsEditType(type)) {
    // Written just when different: setting the same text again would move the cursor and drop the
    // undo history.
    if (auto* e = qobject_cast<QLineEdit*>(c); e && e->text() != Q(r.Text)) e->setText(Q(r.Text));
  } else if (IsMemoType(type)) {
    if (auto* m = qobject_cast<QPlainTextEdit*>(c); m && m->toPlainText() != Q(r.Text)) m->setPlainText(Q(r.Text));
  } else if (type == 13 || type == 14) {
    if (auto* b = qobject_cast<QAbstractButton*>(c)) b->setChecked(r.Value == 1);
  } else if (type == 4) {
    if (auto* p = dynamic_cast<TCheckPanel*>(c)) p->SetChecked(r.Value == 1);
  } else if (type == 20 || type == 21) {
    if (auto* b = dynamic_cast<TNumberComboBox*>(c)) b->SetValue(r.Value);
  } else if (type == 24) {
    if (auto* b = dynamic_cast<TAlignmentComboBox*>(c)) b->SetAlignmentAsText(r.Text);
  } else if (type == 25) {
    if (auto* b = dynamic_cast<TSizeTypeComboBox*>(c)) b->SetSizeTypeAsString(r.Text);
  } else if (type == 28 || type == 29) {
    if (auto* e = dynamic_cast<TDateTimeEdit*>(c)) e->SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(r.Text);
  } else if (type == 30) {
    if (auto* e = dynamic_cast<TEditWithButton*>(c)) e->SetValue(r.Text);
  } else if (type == 34 || type == 35) {
    SCListBoxSetOrder(c, r.List);
  } else if (type == 17 || type == 18) {
    if (auto* b = dynamic_cast<TSettingsContainerIDBox*>(c)) {
      b->SetSelectedStrId(r.Text);
      // The key leads, and the number is read back from the box, since LoadFromINI gives 0 for a
      // key that is no number.
      r.Value = b->SelectedIntId();
    }
  } else if (type == 19 || type == 37) {
    if (auto* b = qobject_cast<QComboBox*>(c)) b->setCurrentText(Q(r.Text));
  } else if (type == 22 || type == 23) {
    if (auto* b = dynamic_cast<TFileFormatComboBox*>(c)) b->SetExtension(r.Text);
  } else if (type == 26) {
    if (auto* b = dynamic_cast<TCodePageComboBox*>(c)) b->SetCodePage(r.Value);
  } else if (type == 27) {
    if (auto* b = dynamic_cast<TLineBreakComboBox*>(c)) b->SetLineBreak(r.Value);
  }
}

// Copies the records into the widgets; before BuildControls has run it does nothing. Updating_
// stops ControlValueChange, or a text set here would come back as a user change and be reported.
void TSettingsContainer::ApplyValuesToControls() {
  if (!Built_) return;
  Updating_ = true;
  for (int32_t id = 0; id < ControlCount(); ++id) {
    auto& r = Controls_[id];
    if (!r.InUse) continue;
    // A group has no widget of its own. The first radio with the group's value is checked; if none
    // matches, the radios stay as they are.
    if (r.ControlType == 15) {
      for (int32_t c : r.ChildIDs) {
        const auto* k = Control(c);
        if (k && k->ItemValue == r.Value) {
          if (auto* b = qobject_cast<QAbstractButton*>(k->Control)) b->setChecked(true);
          break;
        }
      }
      continue;
    }
    WriteValueToControl(id);
  }
  Updating_ = false;
  // Called after Updating_ is off, as the count returns at once while it is on.
  UpdateCheckedTabCounts();
}

// Writes the texts of stored records under their tab's section; a tab without a section and a
// record without a key are skipped. Unchanged defaults are written too, not just modified values.
void TSettingsContainer::SaveToINI(TDocINI& AINI) const {
  for (const auto& t : Tabs_) {
    if (t->INISection.empty()) continue;
    if (t->TabType() != scTabTypeLabel) AINI.WriteBool(t->INISection, "active", t->TabActive());
    AINI.WriteBool(t->INISection, "open", t->TabOpen());
    for (int32_t id = 0; id < ControlCount(); ++id) {
      const auto& r = Controls_[id];
      if (!r.InUse || r.TabID != t->TabID() || !r.Stored || r.INIKey.empty()) continue;
      std::string text = r.Text;
      // Moving entries changes List and not Text, so the text to save is made from the order here.
      if (r.ControlType == 34 || r.ControlType == 35) JoinListKeys(id, text);
      AINI.WriteString(t->INISection, r.INIKey, text);
    }
  }
}

// Finds the number for a text from the INI file; false means the record keeps what it has. Numbers
// are tried first, then names or keys. A type without names accepts other texts and gives 0, so an
// edit with "abc" loads that text with the value 0.
bool TSettingsContainer::TryTextToValue(TSettingsContainerControl& ARecord, const std::string& AText,
                                        int32_t& AValue) const {
  const std::string t = TrimControlChars(AText);
  int32_t n = 0;
  const int32_t type = ARecord.ControlType;
  if (!t.empty() && SettingsTextToInt(t, n)) {
    // A number stands for an encoding or line break only when it names one.
    if (type == 26 && !KnownCodePage(n)) return false;
    if (type == 27 && !KnownLineBreak(n)) return false;
    AValue = n;
    return true;
  }
  // The id is the record's distance from the start of the vector, so ARecord must be an element of
  // Controls_ and not a copy.
  const int32_t id = static_cast<int32_t>(&ARecord - Controls_.data());
  switch (type) {
    case 15: {
      const auto& kids = ARecord.ChildIDs;
      if (!std::any_of(kids.begin(), kids.end(), [&](int32_t c) {
            const auto* k = Control(c);
            return k && k->ItemKey == t;
          }))
        return false;
      AValue = GetRadioGroupValueByKey(id, t, ARecord.DefaultValue);
      return true;
    }
    case 24:
      return AlignmentFromText(t, AValue);
    case 25:
      return SizeTypeFromText(t, AValue);
    case 26:
      return TryEncodingFromName(t, AValue);
    case 27:
      return TryLineBreakFromName(t, AValue);
    case 34:
    case 35:
      return true;
    default:
      AValue = 0;
      return true;
  }
}

// Reads tab states and stored records, then writes them to the widgets in one go at the end. A
// record key missing in the file leaves the record alone, while a missing tab state counts as
// false. Updating_ holds the reports back meanwhile.
void TSettingsContainer::LoadFromINI(const TDocINI& AINI) {
  Updating_ = true;
  for (const auto& t : Tabs_) {
    if (t->INISection.empty()) continue;
    t->SetTabActive(AINI.ReadBool(t->INISection, "active", false));
    // SaveToINI writes no active state for label tabs, so the false read above is put right here.
    if (t->TabType() == scTabTypeLabel) t->SetTabActive(true);
    // Comes after the activation, because TabCheckBoxClick can open or close the tab when
    // OpenWithCheckBox is set; the saved open state has the last word.
    t->SetTabOpen(AINI.ReadBool(t->INISection, "open", false));
    for (int32_t id = 0; id < ControlCount(); ++id) {
      auto& r = Controls_[id];
      if (!r.InUse || r.TabID != t->TabID() || !r.Stored || r.INIKey.empty()) continue;
      std::string text;
      if (!AINI.TryReadString(t->INISection, r.INIKey, text)) continue;
      int32_t value = r.Value;
      if (!TryTextToValue(r, text, value)) continue;  // unknown name: keep what the record had
      // A key that the box does not offer is skipped, so the record keeps its earlier selection.
      if (r.ControlType == 17 || r.ControlType == 18) {
        const auto* items = ItemList(id);
        if (!items || std::none_of(items->begin(), items->end(), [&](const auto& i) { return i.Key == text; }))
          continue;
      }
      r.Text = text;
      r.Modified = true;
      if (r.ControlType == 34 || r.ControlType == 35) {
        ParseListKeys(id, TrimControlChars(text), r.List);
      } else {
        r.Value = value;
      }
    }
  }
  Updating_ = false;
  ApplyValuesToControls();
}

// Puts tabs and records back to what the Add calls gave. The open state is set after the
// activation for the same reason as in LoadFromINI.
void TSettingsContainer::ResetToDefaults() {
  Updating_ = true;
  for (const auto& t : Tabs_) {
    t->SetTabActive(t->DefaultValueActive);
    t->SetTabOpen(t->DefaultValueOpen);
  }
  for (auto& r : Controls_) {
    if (!r.InUse) continue;
    r.Text = r.DefaultText;
    r.Value = r.DefaultValue;
    r.Modified = false;
    if (r.ControlType == 34 || r.ControlType == 35) r.List = r.DefaultList;
  }
  Updating_ = false;
  ApplyValuesToControls();
}

// ---------------------------------------------------------------------------
// Tabs and interaction
// ---------------------------------------------------------------------------

void TSettingsContainer::SetTabOpen(int32_t ATabID, bool AOpen) {
  if (auto* t = Tab(ATabID)) t->SetTabOpen(AOpen);
}

void TSettingsContainer::ToggleTabOpen(int32_t ATabID) {
  if (auto* t = Tab(ATabID)) t->SetTabOpen(!t->TabOpen());
}

void TSettingsContainer::OpenSectionsWithCheckedTabs() {
  for (const auto& t : Tabs_)
    if (t->TabContentType() == scTabContentSection && CountActiveTabsInSection(t->TabID()) > 0)
      t->SetTabOpen(true);
}

void TSettingsContainer::CloseAllTabs() {
  for (const auto& t : Tabs_) t->SetTabOpen(false);
}

int32_t TSettingsContainer::CountActiveTabsInSection(int32_t ASectionID) const {
  return static_cast<int32_t>(std::count_if(Tabs_.begin(), Tabs_.end(), [&](const auto& t) {
    return t->ParentSectionTabID == ASectionID && t->TabActive() && t->TabType() == scTabTypeCheckBox;
  }));
}

int32_t TSettingsContainer::CountOpenTabs() const {
  return static_cast<int32_t>(std::count_if(Tabs_.begin(), Tabs_.end(), [](const auto& t) { return t->TabOpen(); }));
}

bool TSettingsContainer::AnyTabOpen() const { return CountOpenTabs() > 0; }

// Writes the number of active check box tabs into the section captions. Tabs_ is walked once: a
// section closes the count of the one before and starts again at 0, so a tab counts for the
// nearest section ahead of it. The first finish, with -1, does nothing.
void TSettingsContainer::UpdateCheckedTabCounts() {
  if (!Built_ || Updating_) return;
  auto finish = [this](int32_t ASection, int32_t ACount) {
    auto* s = Tab(ASection);
    if (!s) return;
    const std::string& c = s->Caption();
    // In "Files (3)" the parenthesis is at 6, so the first 5 characters remain: "Files". A count
    // of 2 then gives "Files (2)", and a count of 0 leaves "Files".
    const size_t p = c.find('(');
    // The caption up to the blank before its first parenthesis.
    std::string base = p == std::string::npos ? c : c.substr(0, p == 0 ? 0 : p - 1);
    std::string next = base;
    if (ACount > 0 && ShowNumberOfCheckedTabs_) next = base + " (" + std::to_string(ACount) + ")";
    if (next != c) s->SetCaption(next);
  };
  int32_t section = -1, n = 0;
  for (const auto& t : Tabs_) {
    if (t->TabContentType() == scTabContentSection) {
      finish(section, n);
      section = t->TabID();
      n = 0;
    } else if (t->TabActive() && t->TabType() == scTabTypeCheckBox) {
      ++n;
    }
  }
  finish(section, n);
}

// With ExecuteValueChangeOnlyIfTabActive set, changes in an inactive tab are kept quiet unless the
// tab itself asks for them.
bool TSettingsContainer::ReportingAllowed(const TSettingsContainerTab& ATab) const {
  return !ExecuteValueChangeOnlyIfTabActive || ATab.TabActive() || ATab.ExecuteValueChangeAlsoIfThisTabIsNotActive;
}

// Takes a change from the widget into the record and reports it. The tag leads to the record and
// the type to the right cast; text and number are stored before it is decided who hears of them.
// So a change in an inactive tab is kept even when it is not reported.
void TSettingsContainer::ControlValueChange(QWidget* ASender) {
  if (!ASender || Updating_) return;
  const int32_t id = TagOf(ASender);
  auto* r = Control(id);
  if (!r) return;
  r->Modified = true;
  std::string text;
  int32_t value = 0;
  double floating = 0.0;
  // The number of a field: "12" gives 12, while an empty text or "abc" gives the record's default,
  // not 0.
  auto editValue = [&](const std::string& AText) {
    int32_t n = 0;
    const std::string t = TrimControlChars(AText);
    return !t.empty() && SettingsTextToInt(t, n) ? n : r->DefaultValue;
  };
  const int32_t type = r->ControlType;
  if (IsEditType(type)) {
    auto* e = qobject_cast<QLineEdit*>(ASender);
    if (!e) return;
    text = e->text().toStdString();
    value = editValue(text);
  } else if (IsMemoType(type)) {
    auto* m = qobject_cast<QPlainTextEdit*>(ASender);
    if (!m) return;
    text = m->toPlainText().toStdString();
    value = editValue(text);
  } else if (type == 4) {
    auto* p = dynamic_cast<TCheckPanel*>(ASender);
    if (!p) return;
    value = p->Checked() ? 1 : 0;
    text = std::to_string(value);
  } else if (type == 20 || type == 21) {
    auto* b = dynamic_cast<TNumberComboBox*>(ASender);
    if (!b) return;
    value = b->Value();
    text = b->ValueAsString();
  } else if (type == 24) {
    auto* b = dynamic_cast<TAlignmentComboBox*>(ASender);
    if (!b) return;
    value = static_cast<int32_t>(b->Alignment());
    text = b->AlignmentAsText();
  } else if (type == 25) {
    auto* b = dynamic_cast<TSizeTypeComboBox*>(ASender);
    if (!b) return;
    value = static_cast<int32_t>(b->SizeType());
    text = b->SizeTypeAsString();
  } else if (type == 28 || type == 29) {
    auto* e = dynamic_cast<TDateTimeEdit*>(ASender);
    if (!e) return;
    text = e->DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator();
    // The date goes out as the floating value; Value becomes 0 for these types.
    floating = static_cast<double>(e->DateTime());
  } else if (type == 30) {
    auto* e = dynamic_cast<TEditWithButton*>(ASender);
    if (!e) return;
    text = e->Value();
  } else if (type == 13) {
    auto* b = qobject_cast<QCheckBox*>(ASender);
    if (!b) return;
    value = b->isChecked() ? 1 : 0;
    text = value ? "1" : "0";
  } else if (type == 14 || type == 16) {
    auto* b = qobject_cast<QRadioButton*>(ASender);
    // A radio reports when it becomes checked; the one that loses the mark stays silent, so a
    // switch gives one report.
    if (!b || !b->isChecked()) return;
    value = 1;
    text = "1";
  } else if (type == 17 || type == 18) {
    auto* b = dynamic_cast<TSettingsContainerIDBox*>(ASender);
    if (!b) return;
    value = b->SelectedIntId();
    text = b->SelectedStrId();
  } else if (type == 19 || type == 37) {
    auto* b = qobject_cast<QComboBox*>(ASender);
    if (!b) return;
    text = b->currentText().toStdString();
  } else if (type == 22 || type == 23) {
    auto* b = dynamic_cast<TFileFormatComboBox*>(ASender);
    if (!b) return;
    text = b->Extension();
  } else if (type == 26) {
    auto* b = dynamic_cast<TCodePageComboBox*>(ASender);
    if (!b) return;
    value = b->CodePage();
    text = b->CodePageAsIsoString();
  } else if (type == 27) {
    auto* b = dynamic_cast<TLineBreakComboBox*>(ASender);
    if (!b) return;
    value = b->LineBreak();
    text = b->LineBreakAsIsoString();
  } else {
    return;
  }
  r->Text = text;
  r->Value = value;
  int32_t reported = id;
  // The choice belongs to the group: its record takes the radio's key and value, and the report
  // carries the group's id. Choosing the radio with value 2 and key "b" in group 4 reports 4, "b"
  // and 2.
  if (type == 16) {
    if (auto* g = Control(r->GroupIndex)) {
      g->Text = r->ItemKey;
      g->Value = r->ItemValue;
      reported = r->GroupIndex;
      text = r->ItemKey;
      value = r->ItemValue;
    }
  }
  const auto* t = Tab(r->TabID);
  if (!t) return;  // records of a missing tab are not reported
  if (!ReportingAllowed(*t)) return;
  // A tab with a standard type reports as a whole, without control id or value, and not through
  // OnCustomTabValueChange as well.
  if (t->StandardTabType != scStandardTabNone) {
    if (OnStandardTabValueChange) OnStandardTabValueChange(this, t->TabID(), t->StandardTabType);
  } else if (OnCustomTabValueChange) {
    OnCustomTabValueChange(this, reported, text, value, floating);
  }
}

// Runs for the box's toggled signal and from the tab's SetTabActive. TabActive_ is set directly,
// since going through SetTabActive could lead back here. The callback waits until the page is
// built and no bulk update runs, but opening along with the check box happens in either case.
void TSettingsContainer::TabCheckBoxClick(int32_t ATabID, bool AChecked) {
  auto* t = Tab(ATabID);
  if (!t) return;
  t->TabActive_ = AChecked;
  if (Built_ && !Updating_ && OnTabActivationChange) OnTabActivationChange(this, ATabID, AChecked);
  if (OpenWithCheckBox) SetTabOpen(ATabID, AChecked);
  UpdateCheckedTabCounts();
}

void TSettingsContainer::ListButtonClick(int32_t ARowID, int32_t AButton) {
  const auto* row = Control(ARowID);
  if (!row || row->ControlType != 33) return;
  // The row's Value is the id of the list view, stored by AddListButtons.
  const auto* lv = Control(row->Value);
  QWidget* view = lv && SCIsListView(lv->Control) ? lv->Control : nullptr;
  if (!view) return;
  switch (AButton) {
    case 1: {
      TSettingsContainerVirtualListViewDialog dialog(window());
      for (int32_t c : lv->ChildIDs) {
        const auto* col = Control(c);
        if (!col || col->Option < 0 || col->Option >= static_cast<int32_t>(Columns_.size())) continue;
        const auto& d = Columns_[col->Option];
        const std::string caption = OnGetText ? GetText(d.CaptionTextID) : std::string();
        // The dialog numbers the first two field kinds the other way round: column type 0 becomes
        // 1, and 1 becomes 0.
        dialog.AddField(d.ColumnType == 0 ? 1 : d.ColumnType == 1 ? 0 : 2, caption, "1");
      }
      // With a hook set, the filled dialog is handed over and not executed here.
      if (ListViewDialogHook) {
        ListViewDialogHook(dialog);
      } else {
        dialog.Execute();
      }
      break;
    }
    case 3:
      SCListViewDeleteSelected(view);
      break;
    case 4:
      SCListViewDeleteAll(view);
      break;
    default:
      break;
  }
}

// Sends no text or value: the new order is in the record's List by then, where JoinListKeys can
// read it.
void TSettingsContainer::ListRearranged(int32_t AControlID) {
  if (!Control(AControlID)) return;
  if (OnCustomTabValueChange) OnCustomTabValueChange(this, AControlID, std::string(), 0, 0.0);
}

// Hands the memo's text and font to the dialog callback. With text ids in use the title is put
// together as "Tab - Control", and a tab without a text id lends its plain caption.
void TSettingsContainer::MemoPlusClick(int32_t AControlID) {
  const auto* r = Control(AControlID);
  if (!r || !OnShowMemoDialog) return;
  std::string caption = r->Caption;
  if (OnGetText && r->CaptionSprId >= 0) {
    caption = GetText(r->CaptionSprId);
    if (const auto* t = Tab(r->TabID)) caption = (t->CaptionSprId >= 0 ? GetText(t->CaptionSprId) : t->Caption()) + " - " + caption;
  }
  std::string fontName;
  int32_t fontSize = 0;
  if (auto* m = qobject_cast<QPlainTextEdit*>(r->Control)) {
    fontName = m->font().family().toStdString();
    fontSize = m->font().pointSize();
  }
  OnShowMemoDialog(AControlID, caption, r->Text, fontName, fontSize);
}

// Takes the text back from the dialog. The record is set first, so the text is kept even without a
// widget; with one, a changed text raises the usual change signal and with it the report.
void TSettingsContainer::SetControlTextFromDialog(int32_t AControlIndex, const std::string& AText) {
  auto* r = Control(AControlIndex);
  if (!r) return;
  r->Text = AText;
  if (auto* m = qobject_cast<QPlainTextEdit*>(r->Control)) m->setPlainText(Q(AText));
}

// With nothing open the click opens the sections that hold active tabs, otherwise it closes the
// tabs. Qt has already flipped the action's mark when triggered arrives, so the mark is set
// explicitly in both cases.
void TSettingsContainer::MenuItemClick() {
  if (CountOpenTabs() == 0) {
    OpenSectionsWithCheckedTabs();
    if (MenuItem_) MenuItem_->setChecked(true);
  } else {
    CloseAllTabs();
    if (MenuItem_) MenuItem_->setChecked(false);
  }
}

