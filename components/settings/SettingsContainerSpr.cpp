/*
 * Puts a language layer over the settings container: callers give captions as text numbers, and
 * the panel's wording can be read again at run time. The Add methods hand those numbers, or texts
 * made from them, to the base class, BuildControls wires up the finished widgets, and SetLanguage
 * later walks the tabs and control records and rewrites what each widget shows. The record, not
 * the widget, is the shared state: caption number, default text, current text and modified flag
 * all sit there. The action-list buttons make, edit and delete files and keep chooser box, record
 * and file in step. Dialogs and error messages go through replaceable functions that the
 * constructor fills in.
 */
#include "components/settings/SettingsContainerSpr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <sys/stat.h>

#include <cmath>

#include "components/common/SprConstsQt.h"
#include "components/controls/CodePageComboBox.h"
#include "components/controls/FileFormatComboBox.h"
#include "components/controls/KOBEncodingNames.h"
#include "components/controls/LineBreakComboBox.h"
#include "components/controls/PaddingButton.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/panels/HTMLPanel.h"
#include "components/files/KOBDirSelectDialog.h"
#include "components/controls/EditWithButton.h"
#include "components/panels/ExpandablePanel.h"
#include "components/controls/ValueComboBoxes.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/labels/ColumnLabel.h"
#include "components/labels/MultiLabel.h"
#include "components/settings/SettingsContainerLists.h"
#include "components/panels/CheckPanel.h"
#include "components/settings/SettingsContainerDialogsSpr.h"
#include "components/settings/SettingsContainerIDBox.h"
#include "foundation/basic/OneLineText.h"
#include "foundation/platform/SafeFile.h"
#include "texts/SprResGlobal.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Added to a description's number to get its text number: description 4 is text 839.
constexpr int32_t kProgramTextBase = 835;

QString Q(const std::string& AText) { return QString::fromStdString(AText); }
// Qt takes a single '&' in a button text as the mark of a shortcut letter, so a literal one has to
// be doubled: "Copy & Move" goes in as "Copy && Move".
std::string Amp(const std::string& AText) { return ReplaceAll(AText, "&", "&&"); }

// The name becomes one part of a file path. A '/' would lead into another folder, and a NUL would
// end the path early for the system calls, so both are refused along with the empty name, "." and
// "..". Dots elsewhere are fine: "a.b" passes.
bool IsBadActionListName(const std::string& AName) {
  return AName.empty() || AName == "." || AName == ".." || AName.find('/') != std::string::npos ||
         AName.find('\0') != std::string::npos;
}

}  // namespace

// Only installs the default callbacks; no control exists yet. They may be replaced afterwards.
// Those that need a parent window call window() when they run, not here, so a panel placed in
// another window after construction still gets the right parent.
TSettingsContainerSpr::TSettingsContainerSpr(QWidget* AParent) : TSettingsContainer(AParent) {
  OnGetText = [](int32_t ATextID, std::string& AText) { AText = SprResText(ATextID); };
  OnShowMemoDialog = [this](int32_t AControlID, const std::string& ACaption, const std::string& AText,
                            const std::string& AFontName, int32_t AFontSize) {
    // The dialog's text comes back through SetControlTextFromDialog under the index the dialog
    // passes, so nothing is written to the control here.
    ShowMemoDialog(window(), AControlID, ACaption, AText, AFontName, AFontSize,
                   [this](QObject*, int32_t AIndex, const std::string& AValue) { SetControlTextFromDialog(AIndex, AValue); });
  };
  // AFolder is both the starting folder and the result. On cancel it stays as it was and false is
  // returned.
  SelectFolder = [](std::string& AFolder) {
    TDirSelectDialogSpr dialog(false);
    dialog.SetInitialDir(AFolder);
    if (!dialog.Execute()) return false;
    AFolder = dialog.SelectedDir();
    return true;
  };
  // Returns true for an accepted but empty name as well; ActionListButtonClick treats that like a
  // cancel. Text 624 serves both as the title and as the name offered at first.
  AskActionListName = [this](std::string& AName) {
    QInputDialog dialog(window());
    dialog.setWindowTitle(Q(SprResText(624)));
    dialog.setLabelText(Q(SprResText(204) + ":"));
    dialog.setOkButtonText(Q(SprResText(157)));
    dialog.setCancelButtonText(Q(SprResText(165)));
    dialog.setTextValue(Q(SprResText(624)));
    ShowDialogButtonsAsTextRightToLeft(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    AName = dialog.textValue().toStdString();
    return true;
  };
  ShowError = [this](const std::string& AMessage) {
    ShowMessageBox(TMessageKind::Error, SprResText(7), AMessage, window());
  };
}

int32_t TSettingsContainerSpr::AddTab(uint16_t ACaptionTextID, const std::string& AINISection, int32_t ATabID,
                                      bool ADefaultValueActive, bool ADefaultValueOpen, int32_t ATabType,
                                      int32_t ATabContentType, int32_t AOpenMode, bool ACaptionBold,
                                      bool ASpaceAbove, bool AExecuteValueChangeAlsoIfThisTabIsNotActive) {
  // The caption is resolved once for the first display. The number is then stored with the tab,
  // because SetLanguage passes over tabs whose number is -1 and this one would keep its first
  // language.
  const int32_t id = TSettingsContainer::AddTab(SprResText(ACaptionTextID), AINISection, ATabID,
                                                ADefaultValueActive, ADefaultValueOpen, ATabType, ATabContentType,
                                                AOpenMode, ACaptionBold, ASpaceAbove,
                                                AExecuteValueChangeAlsoIfThisTabIsNotActive);
  SetTabCaptionSprId(id, ACaptionTextID);
  return id;
}

// Turns either kind of number into a text number. 4 gives 839 and 2.6 is rounded to 3 and gives
// 838, while a string, a negative number or one from 100000 up leaves -1.
int32_t TSettingsContainerSpr::AddDescription(int32_t ATabID, const TDescriptionArg& AText, bool ASpaceAbove) {
  int32_t number = -1;
  if (const auto* n = std::get_if<int64_t>(&AText)) {
    // The range is tested before the cast, so a large 64-bit value cannot wrap into a
    // valid-looking 32-bit number.
    if (*n >= 0 && *n < 100000) number = kProgramTextBase + static_cast<int32_t>(*n);
  } else if (const auto* d = std::get_if<double>(&AText)) {
    // NaN and infinity must be sorted out before lround, whose result for them is unspecified.
    if (std::isfinite(*d) && *d >= 0 && *d < 100000) number = kProgramTextBase + static_cast<int32_t>(std::lround(*d));
  }
  return TSettingsContainer::AddDescription(ATabID, number, ASpaceAbove);
}

int32_t TSettingsContainerSpr::AddComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                                           const std::string& ADefaultText, uint16_t ACaptionTextID,
                                           int32_t AControlID, bool AAllowEditing, bool ASpaceAbove, bool ASorted) {
  // Unlike AddTab, this and the next three methods pass the caption's number itself to the base
  // class and look up no text here.
  return TSettingsContainer::AddComboBox(ATabID, AINIKey, ADefaultValue, ADefaultText, ACaptionTextID, AControlID,
                                         AAllowEditing, ASpaceAbove, ASorted);
}

int32_t TSettingsContainerSpr::AddComboBoxItem(int32_t AControlID, int32_t AValue, const std::string& AKey,
                                               uint16_t ACaptionTextID) {
  return TSettingsContainer::AddComboBoxItem(AControlID, AValue, AKey, ACaptionTextID);
}

int32_t TSettingsContainerSpr::AddCodePageComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                                   bool AShowItemAutoDetect, bool AShowItemKeep,
                                                   uint16_t ACaptionTextID, int32_t AControlID, bool ASpaceAbove) {
  return TSettingsContainer::AddCodePageComboBox(ATabID, AINIKey, ADefault, AShowItemAutoDetect, AShowItemKeep,
                                                 ACaptionTextID, AControlID, ASpaceAbove);
}

int32_t TSettingsContainerSpr::AddLineBreakComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                                                    bool AShowItemAutoDetect, bool AShowItemKeep,
                                                    bool AShowItemSystem, bool AShowExtendedItems,
                                                    uint16_t ACaptionTextID, int32_t AControlID, bool ASpaceAbove) {
  return TSettingsContainer::AddLineBreakComboBox(ATabID, AINIKey, ADefault, AShowItemAutoDetect, AShowItemKeep,
                                                  AShowItemSystem, AShowExtendedItems, ACaptionTextID, AControlID,
                                                  ASpaceAbove);
}

// Lets the base class build the widgets, then attaches what belongs to this layer: name functions,
// the folder button and the action-list buttons. The extra wiring is done on the first build only.
// A second connect to the same button would make one click run ActionListButtonClick twice.
void TSettingsContainerSpr::BuildControls() {
  // Read before the base call, so that it tells whether the controls already stood.
  const bool was = Built();
  TSettingsContainer::BuildControls();
  if (was) return;
  for (int32_t id = 0; id < ControlCount(); ++id) {
    auto* r = Control(id);
    if (!r->InUse) continue;
    // Cast and type number must both fit. The cast also covers a record without a widget, since
    // dynamic_cast of a null pointer gives null.
    if (auto* b = dynamic_cast<TCodePageComboBox*>(r->Control); b && r->ControlType == 26)
      b->NameFunction = CodePageDisplayName;
    if (auto* b = dynamic_cast<TLineBreakComboBox*>(r->Control); b && r->ControlType == 27)
      b->NameFunction = LineBreakDisplayName;
    // The lambda keeps the id and looks the record up at each click, so it does not depend on this
    // loop's pointer staying valid.
    if (auto* e = dynamic_cast<TEditWithButton*>(r->Control); e && r->ControlType == 30)
      e->OnButtonClick = [this, id](TEditWithButton* AEdit) {
        std::string folder = Control(id)->Text;
        if (SelectFolder && SelectFolder(folder)) {
          // The record gets the folder before the edit does, so handlers started by SetValue
          // already find the new text there. A cancelled dialog changes neither.
          Control(id)->Text = folder;
          AEdit->SetValue(folder);  // its change runs the value-change handling
        }
      };
    if (r->ControlType == 37 && r->GroupIndex >= 0 &&
        r->GroupIndex < static_cast<int32_t>(ActionListWrappers().size())) {
      const auto& w = ActionListWrappers()[r->GroupIndex];
      // The order fixes the button numbers: index 0 becomes 1 (new), 1 becomes 2 (edit) and 2
      // becomes 3 (delete), as ActionListButtonClick expects.
      TPaddingButton* buttons[] = {w.ButtonNew, w.ButtonEdit, w.ButtonDelete};
      for (int i = 0; i < 3; ++i) {
        if (!buttons[i]) continue;
        connect(buttons[i], &QPushButton::clicked, this, [this, id, i]() { ActionListButtonClick(id, i + 1); });
      }
    }
  }
}

// Rewrites the visible texts from SprResTexts as that table stands, so it must hold the new
// language before this is called. With an empty table only the language number is stored and the
// widgets keep their wording.
void TSettingsContainerSpr::SetLanguage(TLanguageID ALanguage) {
  Language_ = ALanguage;
  if (SprResTexts.empty()) return;
  SetStrCaptionOptionButtons(SprResText(24));
  for (int32_t t = 0; t < TabCount(); ++t) {
    auto* tab = Tab(t);
    if (tab->CaptionSprId != -1) tab->SetCaption(SprResText(tab->CaptionSprId));
  }
  for (int32_t id = 0; id < ControlCount(); ++id) {
    auto* r = Control(id);
    if (!r->InUse) continue;
    const int32_t type = r->ControlType;
    auto* label = qobject_cast<QLabel*>(r->LabelControl);
    // A record with a caption or default-text number takes this branch. The types handled further
    // down (31, 33, 34, 35 and 37) are reached only when both numbers are -1, because their texts
    // belong to columns, buttons or items and not to the record.
    if (r->CaptionSprId != -1 || r->DefaultTextSprId != -1) {
      const std::string T = r->CaptionSprId != -1 ? SprResText(r->CaptionSprId) : std::string();
      const bool caption = r->CaptionSprId != -1;
      if (caption) {
        switch (type) {
          case 0:
          case 1:
            if (auto* l = qobject_cast<QLabel*>(r->Control)) l->setText(Q(T));
            break;
          case 2:
            if (auto* l = dynamic_cast<TColumnLabel*>(r->Control)) l->SetCaption(T);
            break;
          case 4:
            if (auto* p = dynamic_cast<TCheckPanel*>(r->Control)) p->SetCaption(Amp(T));
            break;
          case 3:
            if (auto* p = dynamic_cast<THTMLPanel*>(r->Control)) {
              p->SetHTML(T);
              p->URLAppendix = URLAppendix;
              p->URLAppendixForURLPart = URLAppendixForURLPart;
            }
            break;
          case 5:
            if (auto* p = dynamic_cast<TCollapsiblePanel*>(r->Control)) p->SetCaption(Amp(T));
            break;
          case 7:
          case 12:
            if (label) label->setText(Q(T + ":"));
            // The expandable panel is found as the parent of the edit. The null test comes first
            // because parentWidget() is called on the control.
            if (auto* p = r->Control ? dynamic_cast<TExpandablePanel*>(r->Control->parentWidget()) : nullptr)
              p->SetHintButtonPlus(SprResText(86));
            break;
          case 18:
          case 19:
          case 21:
          case 23:
          case 24:
          case 25:
          case 26:
          case 27:
          case 29:
          case 30:
            if (label) label->setText(Q(T + ":"));
            // Besides their label, some boxes show wording of their own that depends on the
            // language, so each of those types is refreshed here too.
            if (type == 23)
              if (auto* b = dynamic_cast<TFileFormatComboBox*>(r->Control)) b->SetLanguage(ALanguage);
            if (type == 24)
              if (auto* b = dynamic_cast<TAlignmentComboBox*>(r->Control))
                b->SetItemCaptions(SprResText(548), SprResText(549), SprResText(554));
            if (type == 25)
              if (auto* b = dynamic_cast<TSizeTypeComboBox*>(r->Control)) b->SetStrBestUnit(SprResText(316));
            if (type == 26)
              if (auto* b = dynamic_cast<TCodePageComboBox*>(r->Control)) b->UpdateItems();
            if (type == 27)
              if (auto* b = dynamic_cast<TLineBreakComboBox*>(r->Control)) b->UpdateItems();
            break;
          case 8:
            if (label) label->setText(Q(T));
            break;
          case 9:
            // List holds the text numbers of the left and right captions. With fewer than two
            // entries the label keeps its present captions.
            if (auto* m = dynamic_cast<TMultiLabel*>(r->LabelControl); m && r->List.size() >= 2) {
              m->SetCaptionLeft(SprResText(r->List[0]) + ":");
              m->SetCaptionCenter("");
              m->SetCaptionRight(SprResText(r->List[1]));
            }
            break;
          case 10:
            if (auto* b = qobject_cast<QPushButton*>(r->Control)) b->setText(Q(Amp(T) + (r->Option == 1 ? "..." : "")));
            break;
          case 13:
          case 14:
          case 16:
            if (auto* b = qobject_cast<QAbstractButton*>(r->Control)) b->setText(Q(Amp(T)));
            break;
          default:
            break;
        }
      }
      // Only these types follow the language with their content. A modified record keeps the
      // user's text, and its DefaultText stays in the earlier language until ResetToDefaults reads
      // it again.
      if ((type >= 6 && type <= 9) || type == 11 || type == 12) {
        if (r->DefaultTextSprId >= 0 && !r->Modified) {
          const std::string text = SprResText(r->DefaultTextSprId);
          r->DefaultText = text;
          r->Text = text;
          // Written with Updating held so that the record stays unmodified;
          // the change is reported once.
          Updating_ = true;
          // A control is one or the other of these classes, so at most one of the two casts
          // succeeds.
          if (auto* e = qobject_cast<QLineEdit*>(r->Control)) e->setText(Q(text));
          if (auto* m = qobject_cast<QPlainTextEdit*>(r->Control)) m->setPlainText(Q(text));
          Updating_ = false;
          const auto* tab = Tab(r->TabID);
          // Reported when the tab is active, when the tab asks for reports even while inactive, or
          // when the container does not limit reports to active tabs.
          if (tab && OnCustomTabValueChange &&
              (!ExecuteValueChangeOnlyIfTabActive || tab->TabActive() ||
               tab->ExecuteValueChangeAlsoIfThisTabIsNotActive)) {
            int32_t n = 0;
            // The numeric argument is the text's own value if it reads as an integer, otherwise
            // the record's DefaultValue.
            OnCustomTabValueChange(this, id, text, SettingsTextToInt(text, n) ? n : r->DefaultValue, 0.0);
          }
        }
      }
    } else if (type == 31) {
      // A child's position in ChildIDs is its column index. A missing child leaves its column's
      // caption alone without shifting the later ones.
      for (size_t k = 0; k < r->ChildIDs.size(); ++k) {
        const auto* col = Control(r->ChildIDs[k]);
        if (col) SCListViewSetColumnCaption(r->Control, static_cast<int32_t>(k), SprResText(col->CaptionSprId));
      }
    } else if (type == 33) {
      if (auto* row = r->Control) {
        for (auto* b : row->findChildren<QPushButton*>()) {
          // The buttons are told apart by this property, not by their order. A button without it
          // yields 0 and keeps its text.
          const int tag = b->property("scTag").toInt();
          if (tag == 1) b->setText(Q(Amp(SprResText(459)) + "..."));
          if (tag == 2) b->setText(Q(Amp(SprResText(28)) + "..."));
          if (tag == 3) b->setText(Q(Amp(SprResText(51))));
          if (tag == 4) b->setText(Q(Amp(SprResText(49))));
        }
      }
    } else if (type == 34 || type == 35) {
      SCListBoxRecaption(r->Control, [](int32_t ATextID) { return SprResText(ATextID); });
    } else if (type == 37 && r->GroupIndex >= 0 &&
               r->GroupIndex < static_cast<int32_t>(ActionListWrappers().size())) {
      const auto& w = ActionListWrappers()[r->GroupIndex];
      if (w.ButtonNew) w.ButtonNew->setText(Q(Amp(SprResText(624)) + "..."));
      if (w.ButtonEdit) w.ButtonEdit->setText(Q(Amp(SprResText(28)) + "..."));
      if (w.ButtonDelete) w.ButtonDelete->setText(Q(Amp(SprResText(44))));
    }
    // A separate test, not part of the chain above: type 18 has had its label set in the switch
    // and still needs its items reworded.
    if (type == 17 || type == 18) {
      if (auto* b = dynamic_cast<TSettingsContainerIDBox*>(r->Control)) {
        const auto* items = ItemList(id);
        for (int32_t i = 0; items && i < static_cast<int32_t>(items->size()); ++i) {
          const auto& item = (*items)[i];
          // An item without a text number gets its stored caption back.
          b->SetItemText(i, item.CaptionSprId >= 0 ? SprResText(item.CaptionSprId) : item.Caption);
        }
        // An even Option asks for sorting, so 0 sorts and 1 does not. This follows the loop
        // because alphabetical order depends on the new wording.
        if (r->Option % 2 == 0) b->SetSorted(true);
      }
    }
  }
  UpdateCheckedTabCounts();
}

// SetLanguage skips modified records, so their DefaultText may still be in an earlier language. It
// is read again here before the base class does its reset.
void TSettingsContainerSpr::ResetToDefaults() {
  for (int32_t id = 0; id < ControlCount(); ++id) {
    auto* r = Control(id);
    if (r->InUse && r->DefaultTextSprId != -1) r->DefaultText = SprResText(r->DefaultTextSprId);
  }
  TSettingsContainer::ResetToDefaults();
}

// Runs one button of a chooser. New and delete change the file first and the box only once that
// has succeeded, so a failure leaves the box as it was. All successful paths then meet at the end,
// where visibility and the record's text are updated, and new and edit go on to the editor.
void TSettingsContainerSpr::ActionListButtonClick(int32_t AID, int32_t AButton) {
  std::string folder, name, ext;
  if (!GetActionListInfo(AID, folder, name, ext)) return;
  auto* r = Control(AID);
  // GroupIndex is used without a test of its own; it rests on GetActionListInfo having accepted
  // AID.
  const auto& w = ActionListWrappers()[r->GroupIndex];
  QComboBox* box = w.ComboBox;
  // Joined without adding a '/', so folder has to bring its own at the end, while ext comes
  // without its dot.
  std::string path = folder + name + "." + ext;
  // Stays 0 for delete, which opens no editor; 1 stands for a new list and 2 for editing an
  // existing one.
  int32_t mode = 0;
  if (AButton == 1) {
    // Kept apart from name until it has passed the check. Cancelled and empty input end quietly, a
    // bad name with a message.
    std::string fresh;
    if (!AskActionListName || !AskActionListName(fresh) || fresh.empty()) return;
    if (IsBadActionListName(fresh)) {
      if (ShowError) ShowError(SprResText(120));
      return;
    }
    name = fresh;
    path = folder + name + "." + ext;
    // Looked at under the link rule: behind another user's link nothing
    // is looked at or made, and that link is why.
    const TLinkRuleLook look = LookUnderLinkRule(path, false);
    // A name already in use is refused, because the save below writes an empty text and would wipe
    // the existing list.
    if (look.Found()) {
      if (ShowError) ShowError(SprResText(130) + "\n" + PathForMessage(path));
      return;
    }
    if (!look.RefusedLink.Empty()) {
      if (ShowError) ShowError(SprResText(135) + "\n" + PathForMessage(path) + "\n" + SprResRefusedLinkText(look.RefusedLink));
      return;
    }
    // The empty file is made before the box gets its entry, so the box gains no name whose file
    // could not be written.
    if (!SaveTextToFile(std::string(), path, 65001, false, false)) {
      if (ShowError) ShowError(SprResText(135) + "\n" + PathForMessage(path));
      return;
    }
    {
      // Adding and selecting the entry would otherwise emit the box's change signals in the middle
      // of the step. The record's text is set directly further down instead.
      const QSignalBlocker block(box);
      box->addItem(Q(name));
      box->setCurrentText(Q(name));
    }
    mode = 1;
  } else if (AButton == 2) {
    mode = 2;
  } else if (AButton == 3) {
    // The name comes from the chooser, not from the check made for new lists, so it is tested
    // again before a path built from it is deleted.
    if (IsBadActionListName(name)) return;
    const TLinkRuleLook look = LookUnderLinkRule(path, false);
    if (!look.RefusedLink.Empty()) {
      if (ShowError) ShowError(SprResText(140) + "\n" + PathForMessage(path) + "\n" + SprResRefusedLinkText(look.RefusedLink));
      return;
    }
    // A missing file, or something that is not a regular file such as a folder, ends the action
    // without a message and leaves the entry in the box.
    if (!look.Found() || !S_ISREG(look.St.st_mode)) return;
    // Passes on the state just looked at, which ties the removal to that file.
    if (!RemoveFileUnderLinkRule(path, TFileVersion::Of(look.St))) {
      if (ShowError) ShowError(SprResText(140) + "\n" + PathForMessage(path));
      return;
    }
    {
      const QSignalBlocker block(box);
      // If the text is not found, findText gives -1, and removeItem ignores an index out of range.
      box->removeItem(box->findText(Q(name)));
    }
    // The box has moved on to another entry, or to none. That text, empty after the last list is
    // gone, is what the record stores below.
    name = box->currentText().toStdString();
  } else {
    return;
  }
  // With no list left, the box and the edit and delete buttons disappear; the new button is not
  // touched, so a list can still be added.
  const bool any = box->count() > 0;
  box->setVisible(any);
  if (w.ButtonEdit) w.ButtonEdit->setVisible(any);
  if (w.ButtonDelete) w.ButtonDelete->setVisible(any);
  r->Text = name;
  if (mode == 0) return;
  const int32_t filterMode = w.FilterMode;
  // The first callback reports an edit with an empty text and zero, so the receiver learns which
  // control changed but not its content. The second remembers the editor's tab for its next
  // opening.
  ShowActionListEditor(
      window(), AID, ActionList, path,
      [this](TSettingsContainerActionListEditorSpr*, int32_t AControlIndex) {
        if (OnCustomTabValueChange) OnCustomTabValueChange(this, AControlIndex, std::string(), 0, 0.0);
      },
      [this](TSettingsContainerActionListEditorSpr* ASender, int32_t) {
        if (ASender) ActionListEditorViewType = ASender->ViewType();
      },
      ActionListEditorViewType, mode, filterMode);
}
