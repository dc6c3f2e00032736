/*
 * Lets the user choose folder, name and format of a saved file and turns that choice into a target
 * path for a given source file. User input runs from the controls' signals into the value fields
 * and then to OnChange; the setters go the other way, from code to field and control, without
 * OnChange. Updating marks text changes made by code, so that the handlers ignore them.
 * GetTargetFileName passes the values to the file name creator, checks the path it gets and then
 * prepares the folder. Between BeginTargetRun and EndTargetRun these preparations share one
 * TRunFolders object.
 */
#include "components/storage/SaveSettingsContainer.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "components/common/KOBControlHelpers.h"
#include "components/common/KOBGraphicFuncs.h"
#include "components/common/SprConstsQt.h"
#include "components/controls/CheckBoxML.h"
#include "components/controls/RadioButtonML.h"
#include "components/files/KOBPathBytes.h"
#include "components/storage/KOBFileNameCreator.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/ini/KOBDocINI.h"

namespace {

// Gap between a row's label and its combo box.
constexpr int kLabelGap = 8;
// Lines a combo box's drop-down shows; the long picture list shows more.
constexpr int kComboLines = 16;
constexpr int kPictureComboLines = 25;

const char* const kFolderItemsFromFile[] = {"<keep>", "%folder%/new", "%folder%/%yyyy%-%mm%-%tt%"};
// SetStorageProfile preselects index 1, "%name%-1", so the order of the first two entries matters.
const char* const kNameItemsFromFile[] = {
    "<keep>",          "%name%-1",          "%name%",           "%num%",
    "%abs0num%",       "%abs0num%-%abs%",   "%folder1%-%num%",  "%yyyy%-%mm%-%tt%",
    "%hh%-%ii%-%ss%",  "%date% %time%",     "%name%_%date%_%time%"};
const char* const kNameItemsNew[] = {"%yyyy%-%mm%-%tt%", "%hh%-%ii%-%ss%", "%date% %time%"};
// The part before " - " is the value: "JPG - JPEG-Image" stands for "JPG". An entry without that
// separator, blanks included, would become the format as a whole.
const char* const kPictureFormats[] = {
    "JPG - JPEG-Image",
    "PNG - Portable Network Graphics",
    "BMP - Bitmap",
    "DIP - Bitmap",
    "GIF - Graphics Interchange Format",
    "TIF - Tagged Image File Format",
    "TIFF - Tagged Image File Format",
    "ICO - Windows Icon",
    "ICNS - MacOS Icon",
    "CUR - Windows Cursor",
    "PSD - Photoshop Document",
    "PDD - Photoshop Document",
    "JFIF - JPEG-Image",
    "JPEG - JPEG-Image",
    "JPE - JPEG-Image",
    "JIF - JPEG-Image",
    "MNG - Multiple-Image Network Graphics",
    "JNG - JPEG Network Graphics",
    "PGM - Portable Gray Map",
    "PPM - Portable Pixel Map",
    "PAM - Portable Arbitrary Map",
    "PFM - Portable Float Map",
    "JP2 - JPEG2000",
    "J2K - JPEG2000",
    "J2C - JPEG2000",
    "JPX - JPEG2000",
    "JPC - JPEG2000",
    "DDS - DirectDraw Surface",
    "TGA - TrueVision Targa Image"};

// Relies on the numbering of the enumerators: the profiles for existing files must be the odd
// ones, which a new profile has to respect.
bool IsFromFileProfile(TSaveSettingsContainerStorageProfile AProfile) { return AProfile % 2 == 1; }

// For captions, which are UTF-8. Values of the boxes go through PathText instead, as they may hold
// other bytes.
QString ToQ(const std::string& AText) { return QString::fromStdString(AText); }

}  // namespace

TSaveSettingsContainer::TSaveSettingsContainer(QWidget* AParent)
    : QWidget(AParent), Creator_(std::make_unique<TFileNameCreatorObj>()) {
  setFocusPolicy(Qt::NoFocus);
  resize(150, 250);
  // Remembered so that changeEvent can tell a real change of direction from an event that changes
  // nothing.
  Mirrored_ = layoutDirection() == Qt::RightToLeft;
  BuildControls();
}

TSaveSettingsContainer::~TSaveSettingsContainer() = default;

// Builds one row and hands its label, box and layout back through the reference parameters; the
// row widget owns them. The row gets its place in the panel only later, in UpdateVerticalSpacing.
QWidget* TSaveSettingsContainer::MakeRow(QLabel*& ALabel, QComboBox*& ACombo, QHBoxLayout*& ALayout) {
  auto* row = new QWidget(this);
  ALayout = new QHBoxLayout(row);
  ALayout->setSpacing(0);
  ALabel = new QLabel(row);
  ALabel->setTextFormat(Qt::PlainText);
  ALabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  ACombo = new QComboBox(row);
  TakeWheelOnlyWithFocus(ACombo);
  // Setting a line edit is what makes the box editable, and the box takes ownership of it. It has
  // to come before setCompleter below, which needs a line edit to work on.
  ACombo->setLineEdit(new TLeftToRightEdit(ACombo));
  PaintComboLeftToRight(ACombo);
  // Without this, pressing Return would add the typed text to the list.
  ACombo->setInsertPolicy(QComboBox::NoInsert);
  ACombo->setMaxVisibleItems(kComboLines);
  ACombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Patterns are often longer than the box; the box never widens the panel.
  ACombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ACombo->setMinimumContentsLength(4);
  // Inline completion would fill in a whole pattern after one typed '%'.
  ACombo->setCompleter(nullptr);
  // The only entry until SetStorageProfile fills the list.
  ACombo->addItem(QStringLiteral("<keep>"));
  ACombo->setCurrentIndex(0);
  ALayout->addWidget(ALabel);
  ALayout->addSpacing(kLabelGap);  // item 1: sized by UpdateHorizontalSpacing
  ALayout->addWidget(ACombo, 1);
  return row;
}

// Creates the controls, gives them their first values and connects the signals last, so that none
// of the first values reaches a handler or OnChange. The column layout is created empty; it must
// exist before UpdateVerticalSpacing, which fills it.
void TSaveSettingsContainer::BuildControls() {
  Updating = true;
  RadioOverwrite_ = new TRadioButtonML(QStringLiteral("Overwrite File"), this);
  RadioNewFile_ = new TRadioButtonML(QStringLiteral("Save as new File"), this);
  RadioNewFile_->setChecked(true);
  RowFolder_ = MakeRow(LabelFolder_, ComboFolder_, RowFolderLayout_);
  FolderButton_ = new QToolButton(RowFolder_);
  FolderButton_->setText(QStringLiteral("..."));
  FolderButton_->setAutoRaise(true);
  // Appended behind the box, so the gap after the label is item 1 in this row too.
  RowFolderLayout_->addSpacing(1);
  RowFolderLayout_->addWidget(FolderButton_);
  RowName_ = MakeRow(LabelName_, ComboName_, RowNameLayout_);
  RowFormat_ = MakeRow(LabelFormat_, ComboFormat_, RowFormatLayout_);
  LabelFolder_->setText(ToQ(CaptionFolder_));
  LabelName_->setText(ToQ(CaptionName_));
  LabelFormat_->setText(ToQ(CaptionFormat_));
  // Each box shows its value from the start ("%name%-1" beside the item
  // "<keep>").
  ShowComboText(ComboFolder_, ValFolder_);
  ShowComboText(ComboName_, ValName_);
  ShowComboText(ComboFormat_, ValFormat_);
  CheckSaveOnlyInCaseOfChange_ = new TCheckBoxML(QStringLiteral("Save only in case of a Change"), this);
  CheckDeleteOriginalFile_ = new TCheckBoxML(QStringLiteral("Delete original File"), this);
  CheckOpenFileAfterCreating_ = new TCheckBoxML(QStringLiteral("Open File after creating"), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Updating = false;

  // This signal comes for typing, for choosing an item and for changes made by code; the last kind
  // is why ComboTextChanged looks at Updating.
  for (QComboBox* combo : {ComboFolder_, ComboName_, ComboFormat_})
    connect(combo, &QComboBox::currentTextChanged, this, [this, combo] { ComboTextChanged(combo); });
  // One handler serves both buttons: it reads the state of the overwrite button alone, whichever
  // of the two was clicked.
  for (TRadioButtonML* radio : {RadioOverwrite_, RadioNewFile_})
    connect(radio, &QAbstractButton::clicked, this, [this] {
      if (Updating) return;
      OptOverwriteFile_ = RadioOverwrite_->isChecked();
      Changed();
    });
  // Pairs each check box with the field that holds its state, so one handler body serves all
  // three.
  const std::pair<TCheckBoxML*, bool TSaveSettingsContainer::*> checks[] = {
      {CheckSaveOnlyInCaseOfChange_, &TSaveSettingsContainer::OptSaveOnlyInCaseOfChange_},
      {CheckDeleteOriginalFile_, &TSaveSettingsContainer::OptDeleteOriginalFile_},
      {CheckOpenFileAfterCreating_, &TSaveSettingsContainer::OptOpenFileAfterCreating_}};
  // The handler needs its own copies of box and option: the names bound here refer to a local
  // array that is gone when a click arrives.
  for (const auto& [box, option] : checks)
    connect(box, &QAbstractButton::clicked, this, [this, box = box, option = option] {
      if (Updating) return;
      this->*option = box->isChecked();
      Changed();
    });

  UpdateHorizontalSpacing();
  UpdateVerticalSpacing();
}

// The handlers store the new value first and call this afterwards, so OnChange already finds the
// new state in the fields.
void TSaveSettingsContainer::Changed() {
  if (OnChange) OnChange(this);
}

// Cuts a list entry down to its value: in "JPG - JPEG-Image" the separator is found at 3, which
// leaves "JPG". A text without " - " is used whole, and a plain hyphen as in "A-B" does not cut.
std::string TSaveSettingsContainer::FormatFromComboText(const std::string& AText) {
  const size_t dash = AText.find(" - ");
  return TrimSides(dash == std::string::npos ? AText : AText.substr(0, dash), true, true);
}

void TSaveSettingsContainer::ComboTextChanged(QComboBox* ACombo) {
  if (Updating) return;
  // The values are paths and names: bytes, not only UTF-8 (PathText).
  const std::string text = PathBytes(ACombo->currentText());
  // Folder and name are stored as typed, while the format is cut to the part before " - ". The
  // last branch takes whatever box is left, so a fourth box would need a branch of its own.
  if (ACombo == ComboFolder_) ValFolder_ = text;
  else if (ACombo == ComboName_) ValName_ = text;
  else ValFormat_ = FormatFromComboText(text);
  Changed();
}

// Shows a stored value without letting the box write it back. The old state of Updating is
// restored rather than cleared, because BuildControls calls this while the flag is already set and
// needs it to stay set.
void TSaveSettingsContainer::ShowComboText(QComboBox* ACombo, const std::string& AText) {
  const bool wasUpdating = Updating;
  Updating = true;
  const QString text = PathText(AText);
  if (ACombo->isEditable()) {
    ACombo->setEditText(text);
  } else {
    // A box without typing shows only its items: the item of that text, or
    // the item whose part before " - " is the value.
    int index = ACombo->findText(text, Qt::MatchExactly);
    // Runs only when the exact search found nothing and stops at the first hit: the value "JPG"
    // selects "JPG - JPEG-Image".
    for (int i = 0; index < 0 && i < ACombo->count(); ++i)
      if (FormatFromComboText(ACombo->itemText(i).toStdString()) == AText) index = i;
    // A value that no item stands for leaves the selection as it was; the field still holds the
    // value and is what counts for the target.
    if (index >= 0) ACombo->setCurrentIndex(index);
  }
  Updating = wasUpdating;
}

// An unchanged value returns before the box is touched, since setting the text again would move
// the cursor while the user edits. The other value setters work alike.
void TSaveSettingsContainer::SetValFolder(const std::string& AValue) {
  if (AValue == ValFolder_) return;
  ValFolder_ = AValue;
  ShowComboText(ComboFolder_, AValue);
}

void TSaveSettingsContainer::SetValName(const std::string& AValue) {
  if (AValue == ValName_) return;
  ValName_ = AValue;
  ShowComboText(ComboName_, AValue);
}

// Stores the text as given, without the cut that typed or chosen text gets. PrepareFileNameCreator
// therefore shortens the format once more before use.
void TSaveSettingsContainer::SetValFormat(const std::string& AValue) {
  if (AValue == ValFormat_) return;
  ValFormat_ = AValue;
  ShowComboText(ComboFormat_, AValue);
}

void TSaveSettingsContainer::SetOptOverwriteFile(bool AValue) {
  if (AValue == OptOverwriteFile_) return;
  OptOverwriteFile_ = AValue;
  // setChecked sends no clicked signal, so no handler runs.
  (AValue ? RadioOverwrite_ : RadioNewFile_)->setChecked(true);
}

void TSaveSettingsContainer::SetOptDeleteOriginalFile(bool AValue) {
  if (AValue == OptDeleteOriginalFile_) return;
  OptDeleteOriginalFile_ = AValue;
  CheckDeleteOriginalFile_->setChecked(AValue);
}

void TSaveSettingsContainer::SetOptOpenFileAfterCreating(bool AValue) {
  if (AValue == OptOpenFileAfterCreating_) return;
  OptOpenFileAfterCreating_ = AValue;
  CheckOpenFileAfterCreating_->setChecked(AValue);
}

void TSaveSettingsContainer::SetOptSaveOnlyInCaseOfChange(bool AValue) {
  if (AValue == OptSaveOnlyInCaseOfChange_) return;
  OptSaveOnlyInCaseOfChange_ = AValue;
  CheckSaveOnlyInCaseOfChange_->setChecked(AValue);
}

// Switches the format box between free typing and a fixed list. The switch may change the shown
// text, so Updating keeps that from being stored as the format.
void TSaveSettingsContainer::SetAllowCustomFormat(bool AValue) {
  if (AValue == AllowCustomFormat_) return;
  AllowCustomFormat_ = AValue;
  const bool wasUpdating = Updating;
  Updating = true;
  ComboFormat_->setEditable(AValue);
  // Making the box editable gives it a new line edit with Qt's default completer, so the completer
  // has to be removed again.
  if (AValue) ComboFormat_->setCompleter(nullptr);
  Updating = wasUpdating;
}

// The only one of the show switches that also needs the horizontal update: the rows are indented
// only while the radio buttons are shown.
void TSaveSettingsContainer::SetShowOverwriteFile(bool AValue) {
  if (AValue == ShowOverwriteFile_) return;
  ShowOverwriteFile_ = AValue;
  UpdateHorizontalSpacing();
  UpdateVerticalSpacing();
}

// Besides hiding the box, this takes the option out of SaveToConfig, LoadFromINI and
// ResetToDefaults; its stored state stays. The same holds for the other show switches.
void TSaveSettingsContainer::SetShowDeleteOriginalFile(bool AValue) {
  if (AValue == ShowDeleteOriginalFile_) return;
  ShowDeleteOriginalFile_ = AValue;
  UpdateVerticalSpacing();
}

void TSaveSettingsContainer::SetShowOpenFileAfterCreating(bool AValue) {
  if (AValue == ShowOpenFileAfterCreating_) return;
  ShowOpenFileAfterCreating_ = AValue;
  UpdateVerticalSpacing();
}

void TSaveSettingsContainer::SetShowSaveOnlyInCaseOfChange(bool AValue) {
  if (AValue == ShowSaveOnlyInCaseOfChange_) return;
  ShowSaveOnlyInCaseOfChange_ = AValue;
  UpdateVerticalSpacing();
}

// All three labels share the width of the widest caption, so one new text can move the boxes of
// every row.
void TSaveSettingsContainer::SetCaptionFolder(const std::string& AValue) {
  if (AValue == CaptionFolder_) return;
  CaptionFolder_ = AValue;
  LabelFolder_->setText(ToQ(AValue));
  UpdateHorizontalSpacing();
}

void TSaveSettingsContainer::SetCaptionName(const std::string& AValue) {
  if (AValue == CaptionName_) return;
  CaptionName_ = AValue;
  LabelName_->setText(ToQ(AValue));
  UpdateHorizontalSpacing();
}

void TSaveSettingsContainer::SetCaptionFormat(const std::string& AValue) {
  if (AValue == CaptionFormat_) return;
  CaptionFormat_ = AValue;
  LabelFormat_->setText(ToQ(AValue));
  UpdateHorizontalSpacing();
}

// Aligns the three rows: same indent, same label width, same gap, so the boxes start at one line.
// With an indent of 20 pixels the gap becomes max(8, 20) = 20; with the radio buttons hidden the
// indent is 0 and the gap 8.
void TSaveSettingsContainer::UpdateHorizontalSpacing() {
  if (!LabelFolder_) return;  // a font change before the controls exist
  // Measured as text in the current font, so the indent grows with the font.
  const int indent = ShowOverwriteFile_ ? GetTextWidth(font(), "wo") : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The widest caption; a label may round its text up by a pixel.
  int labelWidth = 0;
  for (QLabel* label : {LabelFolder_, LabelName_, LabelFormat_})
    labelWidth = std::max({labelWidth, GetTextWidth(font(), label->text().toStdString()),
                           label->sizeHint().width()});
  // The rows line up with the radio buttons' captions. Box layouts mirror
  // their items but not their margins, so the indent moves sides by hand.
  for (QHBoxLayout* row : {RowFolderLayout_, RowNameLayout_, RowFormatLayout_}) {
    row->setContentsMargins(rtl ? 0 : indent, 0, rtl ? indent : 0, 0);
    // Between label and box the wider of the label's gap and the box's
    // indent, as neighbouring spacings meet.
    row->itemAt(1)->spacerItem()->changeSize(std::max(kLabelGap, indent), 0, QSizePolicy::Fixed,
                                             QSizePolicy::Minimum);
    // A spacer already in a layout takes its new size only after the layout is invalidated.
    row->invalidate();
  }
  for (QLabel* label : {LabelFolder_, LabelName_, LabelFormat_}) label->setMinimumWidth(labelWidth);
}

// Rebuilds the whole column from a table, so it can run after any change of the show switches or
// distances. A control that is not shown is left out together with its spacings.
void TSaveSettingsContainer::UpdateVerticalSpacing() {
  const int large = VerticalControlDistanceLarge;
  const int small = VerticalControlDistanceSmall;
  const bool anyCheck = ShowSaveOnlyInCaseOfChange_ || ShowDeleteOriginalFile_ || ShowOpenFileAfterCreating_;
  // Each control with the spacing above and below it; where two meet, the
  // larger of the two is the gap.
  struct TItem {
    QWidget* widget;
    bool shown;
    int above;
    int below;
  };
  // Example with large = 10 and everything shown: the second radio button follows after max(1, 0)
  // = 1, the folder row after max(1, 10) = 10, the first check box after max(10, 1) = 10 and the
  // next one after max(0, 1) = 1.
  const TItem items[] = {
      {RadioOverwrite_, ShowOverwriteFile_, 0, 1},
      {RadioNewFile_, ShowOverwriteFile_, 0, 1},
      {RowFolder_, true, ShowOverwriteFile_ ? large : 0, ShowOverwriteFile_ ? large : small},
      {RowName_, true, large, small},
      {RowFormat_, true, large, anyCheck ? large : small},
      {CheckSaveOnlyInCaseOfChange_, ShowSaveOnlyInCaseOfChange_, 1, 0},
      {CheckDeleteOriginalFile_, ShowDeleteOriginalFile_, 1, 0},
      {CheckOpenFileAfterCreating_, ShowOpenFileAfterCreating_, 1, 0},
  };
  // The cast holds because BuildControls installs a QVBoxLayout. Deleting the items taken out
  // removes only the layout's entries and spacings; the widgets remain children of the panel and
  // are added again below.
  auto* column = static_cast<QVBoxLayout*>(layout());
  while (QLayoutItem* item = column->takeAt(0)) delete item;
  int pending = 0;  // the spacing below the last control placed
  bool first = true;
  for (const TItem& item : items) {
    item.widget->setVisible(item.shown);
    if (!item.shown) continue;
    // The first control shown has no neighbour above, so its own spacing counts alone.
    const int gap = first ? item.above : std::max(pending, item.above);
    if (gap > 0) column->addSpacing(gap);
    column->addWidget(item.widget);
    pending = item.below;
    first = false;
  }
  column->addSpacing(pending);
  // Takes up the remaining height, so the controls stay together at the top.
  column->addStretch(1);
}

// Keeps the hand-made spacing in step with direction and font, which Qt can change at any time,
// also through a parent widget.
void TSaveSettingsContainer::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl != Mirrored_) {
      Mirrored_ = rtl;
      // The format box has no line edit while typing is switched off, hence the test for null.
      for (QComboBox* combo : {ComboFolder_, ComboName_, ComboFormat_})
        if (combo->lineEdit()) combo->lineEdit()->deselect();
      UpdateHorizontalSpacing();
    }
  } else if (AEvent->type() == QEvent::FontChange) {
    // Indent and label width were measured in the old font.
    UpdateHorizontalSpacing();
  }
}

// Replaces the entries of a box and selects one, or none with -1, without storing the result as a
// value. AItems may be null when ACount is 0.
void TSaveSettingsContainer::FillList(QComboBox* ACombo, const char* const* AItems, size_t ACount, int ASelect) {
  const bool wasUpdating = Updating;
  Updating = true;
  ACombo->clear();
  for (size_t i = 0; i < ACount; ++i) ACombo->addItem(QString::fromUtf8(AItems[i]));
  // Has to follow the filling: Qt selects the first item added to an empty box by itself, and -1
  // takes that selection away again.
  ACombo->setCurrentIndex(ASelect);
  // An editable box keeps an empty text when nothing is selected.
  if (ASelect < 0 && ACombo->isEditable()) ACombo->setEditText(QString());
  Updating = wasUpdating;
}

// Fills the three lists with the presets of a profile. The same profile again does nothing, and
// spCustom is only recorded, so the lists present at that moment stay.
void TSaveSettingsContainer::SetStorageProfile(TSaveSettingsContainerStorageProfile AValue) {
  if (AValue == StorageProfile_) return;
  StorageProfile_ = AValue;
  if (AValue == spCustom) return;
  const bool fromFile = IsFromFileProfile(AValue);
  // Depends on the order of the enumerators: from spTextDefFromFile upwards a format may be typed,
  // below it only chosen from the list.
  SetAllowCustomFormat(AValue >= spTextDefFromFile);

  if (fromFile) FillList(ComboFolder_, kFolderItemsFromFile, std::size(kFolderItemsFromFile), 0);
  else FillList(ComboFolder_, nullptr, 0, -1);
  // Existing files start with "%name%-1" selected; for new files nothing is selected and the box
  // is empty.
  if (fromFile) FillList(ComboName_, kNameItemsFromFile, std::size(kNameItemsFromFile), 1);
  else FillList(ComboName_, kNameItemsNew, std::size(kNameItemsNew), -1);

  // Holding bare pointers is fine here: they point to string literals, and FillList makes its own
  // strings from them.
  std::vector<const char*> formats;
  if (fromFile) formats.push_back("<keep>");
  switch (AValue) {
    case spImgDefFromFile:
    case spImgDefNew:
      formats.insert(formats.end(), {"JPG", "PNG", "BMP"});
      break;
    case spImgAllFromFile:
    case spImgAllNew:
      formats.insert(formats.end(), std::begin(kPictureFormats), std::end(kPictureFormats));
      break;
    case spTextDefFromFile:
    case spTextDefNew:
      formats.insert(formats.end(), {"TXT", "DAT"});
      break;
    // Takes the profiles not named above, which offer text and picture formats together.
    default:
      formats.insert(formats.end(), {"TXT", "DAT", "JPG", "PNG", "BMP"});
      break;
  }
  const bool allPictures = AValue == spImgAllFromFile || AValue == spImgAllNew;
  // The full picture list has 29 formats, 30 with "<keep>", so it scrolls even at 25 lines.
  ComboFormat_->setMaxVisibleItems(allPictures ? kPictureComboLines : kComboLines);
  // Index 0 is "<keep>" for existing files and otherwise the first format, such as "JPG" or "TXT".
  FillList(ComboFormat_, formats.data(), formats.size(), formats.empty() ? -1 : 0);
}

// Hands the present values to the creator for one file. The file number, count and base folder are
// read on each call, so the caller has to set them before asking for the next target. Clear comes
// first so that it cannot undo what is set here.
void TSaveSettingsContainer::PrepareFileNameCreator() {
  std::string extension = TrimSides(ValFormat_, true, true);
  // Leaves only the part before the first blank: "JPG - JPEG-Image" becomes "JPG". This is needed
  // for formats that came through SetValFormat, for example from a configuration, and were not cut
  // there.
  const size_t blank = extension.find(' ');
  if (blank != std::string::npos) extension.resize(blank);
  Creator_->Clear();
  Creator_->SetFolderNew(ValFolder_);
  Creator_->SetNameNew(ValName_);
  Creator_->SetExtensionNew(extension);
  Creator_->FileCount = FileInfoFileCount;
  Creator_->FileNumber = FileInfoFileNumber;
  Creator_->KeepSubDirs = OptKeepSubDirs;
  Creator_->SetKeepSubDirsBaseDir(FileInfoBaseDir);
}

// Builds the target path for one source file and, if asked, its folder. AWhy is filled only when
// preparing the folder fails; a path refused as incomplete returns false and leaves it untouched.
// The two strings must be different objects, since the target is cleared before the source is
// read.
bool TSaveSettingsContainer::GetTargetFileName(const std::string& ASourceFile, std::string& ATargetFile,
                                               bool APrepareFolder, TFolderFailure* AWhy,
                                               TSafeWriteFolder* AFolder) {
  ATargetFile.clear();
  // Reset at once, so a caller that reuses the object never meets the folder of the previous file.
  if (AFolder) *AFolder = {};
  // The overwrite choice counts only while it is shown; a hidden button that is still checked
  // leads to a new path.
  if (ShowOverwriteFile_ && RadioOverwrite_->isChecked()) {
    ATargetFile = ASourceFile;
    return IsCompleteTargetPath(ATargetFile) && PrepareTargetFolder(ATargetFile, TFolderCopy{}, AWhy, AFolder);
  }
  PrepareFileNameCreator();
  Creator_->GetNewFileNameFrom(ASourceFile, ATargetFile);
  // Set before the folder is prepared, because PrepareTargetFolder carries this name over into the
  // folder object it fills.
  if (AFolder) AFolder->Named = Creator_->SaveFolder();
  // A path that cannot be written as it stands is refused before any folder
  // is made for it.
  if (!IsCompleteTargetPath(ATargetFile)) return false;
  if (!APrepareFolder) return true;
  return PrepareTargetFolder(ATargetFile,
                             TFolderCopy{Creator_->KeptSubDirsTarget(), Creator_->KeepSubDirsBaseDir(),
                                         Creator_->KeptSubDirs()},
                             AWhy, AFolder);
}

// Starts a new shared object for the folder preparations that follow; a second call replaces the
// first one's object.
void TSaveSettingsContainer::BeginTargetRun() { RunFolders_ = std::make_shared<TRunFolders>(); }

// Preparations after this pass a null Run, as for a single save outside a run.
void TSaveSettingsContainer::EndTargetRun() { RunFolders_.reset(); }

// Short form for a target without kept subfolders, whose caller needs neither the reason of a
// failure nor the folder reached.
bool TSaveSettingsContainer::PrepareTargetFolder(const std::string& ATargetFile) {
  return PrepareTargetFolder(ATargetFile, TFolderCopy{}, nullptr);
}

bool TSaveSettingsContainer::PrepareTargetFolder(const std::string& ATargetFile, const TFolderCopy& ACopy,
                                                 TFolderFailure* AWhy, TSafeWriteFolder* AFolder) {
  // With creation switched off nothing is checked or made, and AFolder stays as the caller passed
  // it.
  if (!CreateFolderIfNotExists) return true;
  // A relative folder would be made below the working folder.
  if (ATargetFile.empty() || ATargetFile.front() != '/') {
    if (AWhy) *AWhy = {EINVAL, {}};
    return false;
  }
  // A slash is certain to be found, as the path starts with one. "/a/b.txt" gives 2 and the folder
  // "/a"; "/b.txt" gives 0, where the cut would leave an empty name, so the root is named
  // explicitly.
  const size_t slash = ATargetFile.rfind('/');
  const std::string_view folderName =
      slash == 0 ? std::string_view("/") : std::string_view(ATargetFile).substr(0, slash);
  TSafeWriteFolder folder;
  if (AFolder) folder.Named = AFolder->Named;
  folder.Run = RunFolders_;
  // Links on the way are followed as a write follows them: a folder is
  // never made through a link of another user (the run then names it).
  // What the walk's failing call said is the reason; nothing looks again.
  // The folder reached goes to the writes into it, which write into no
  // other one put at its name since.
  TSafeWriteReport report;
  const bool ready = MakeFoldersForWrite(std::string(folderName), ACopy, &report, &folder);
  // errno is read directly after the failed call, before other calls can change it.
  if (!ready && AWhy) *AWhy = {errno, std::move(report)};
  // Handed over only on success; after a failure the caller's object has not been changed here.
  if (ready && AFolder) *AFolder = std::move(folder);
  return ready;
}

// Takes folder, name and format over from a path. If the full split fails, name and extension
// alone are tried and the folder value stays. False means that no value was changed.
bool TSaveSettingsContainer::SetValuesFromPath(const std::string& APath) {
  if (APath.empty()) return false;
  std::string folder, name, extension;
  if (SplitFilePath(APath, folder, name, extension)) {
    // The split gives "" for the root ("/a.txt"): as a folder pattern that
    // would be no folder at all, and no target could be built.
    SetValFolder(folder.empty() ? std::string("/") : folder);
    SetValName(name);
    SetValFormat(extension);
    return true;
  }
  if (!SplitFileNameExt(APath, name, extension)) return false;
  SetValName(name);
  SetValFormat(extension);
  return true;
}

// Writes the three patterns in any case but the options only while they are shown, so keys of
// hidden options are not touched. The key names must match those in LoadFromINI.
void TSaveSettingsContainer::SaveToConfig(TDocINI& AConfig, const std::string& ASection) const {
  AConfig.WriteString(ASection, "folder", ValFolder_);
  AConfig.WriteString(ASection, "name", ValName_);
  AConfig.WriteString(ASection, "format", ValFormat_);
  if (ShowOverwriteFile_) AConfig.WriteBool(ASection, "overwrite_file", OptOverwriteFile_);
  if (ShowDeleteOriginalFile_) AConfig.WriteBool(ASection, "delete_original_file", OptDeleteOriginalFile_);
  if (ShowOpenFileAfterCreating_)
    AConfig.WriteBool(ASection, "open_file_after_creating", OptOpenFileAfterCreating_);
  if (ShowSaveOnlyInCaseOfChange_)
    AConfig.WriteBool(ASection, "save_only_in_case_of_change", OptSaveOnlyInCaseOfChange_);
}

// A key that cannot be read leaves the present value as it is. The show switches have to be set
// before loading, because options of hidden controls are skipped. OnChange is not called.
void TSaveSettingsContainer::LoadFromINI(const TDocINI& AConfig, const std::string& ASection) {
  std::string text;
  if (AConfig.TryReadString(ASection, "folder", text)) SetValFolder(text);
  if (AConfig.TryReadString(ASection, "name", text)) SetValName(text);
  if (AConfig.TryReadString(ASection, "format", text)) SetValFormat(text);
  bool value = false;
  if (ShowOverwriteFile_ && AConfig.TryReadBool(ASection, "overwrite_file", value)) SetOptOverwriteFile(value);
  if (ShowDeleteOriginalFile_ && AConfig.TryReadBool(ASection, "delete_original_file", value))
    SetOptDeleteOriginalFile(value);
  if (ShowOpenFileAfterCreating_ && AConfig.TryReadBool(ASection, "open_file_after_creating", value))
    SetOptOpenFileAfterCreating(value);
  if (ShowSaveOnlyInCaseOfChange_ && AConfig.TryReadBool(ASection, "save_only_in_case_of_change", value))
    SetOptSaveOnlyInCaseOfChange(value);
}

// Resets the shown options only; folder, name and format keep their values.
void TSaveSettingsContainer::ResetToDefaults() {
  if (ShowOverwriteFile_) SetOptOverwriteFile(DefaultOptOverwriteFile);
  if (ShowDeleteOriginalFile_) SetOptDeleteOriginalFile(DefaultOptDeleteOriginalFile);
  if (ShowOpenFileAfterCreating_) SetOptOpenFileAfterCreating(DefaultOptOpenFileAfterCreating);
  if (ShowSaveOnlyInCaseOfChange_) SetOptSaveOnlyInCaseOfChange(DefaultOptSaveOnlyInCaseOfChange);
}
