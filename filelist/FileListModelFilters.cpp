// Rows and items, the re-test of the items against changed filters, and the
// column-value view filter.
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/KOBFileFinderObjects.h"
#include "filelist/FileListModel.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/regex/KOBRegExprFuncs.h"

int32_t TFileListModel::ItemOfRow(int32_t ARow) const {
  if (ARow < 0) return -1;
  if (FilterOn_)
    return ARow < static_cast<int32_t>(FilteredIndexes_.size()) && IsValidIndex(FilteredIndexes_[ARow])
               ? FilteredIndexes_[ARow]
               : -1;
  return IsValidIndex(ARow) ? ARow : -1;
}

int32_t TFileListModel::RowOfItem(int32_t AItemIndex) const {
  if (!IsValidIndex(AItemIndex)) return -1;
  if (!FilterOn_) return AItemIndex < RowCount_ ? AItemIndex : -1;
  for (size_t r = 0; r < FilteredIndexes_.size(); ++r)
    if (FilteredIndexes_[r] == AItemIndex) return static_cast<int32_t>(r);
  return -1;
}

// ---- The filters of adding, applied again

bool TFileListModel::IsItemAllowed(int32_t AIndex) const {
  if (!IsValidIndex(AIndex)) return false;
  const TFileListViewItem& item = Items_[AIndex];
  if (item.IsFolder ? !AddFolders : !AddFiles) return false;
  // The filter objects cache their compiled pattern: testing is not a change.
  auto& names = const_cast<TFileNameFilterObj&>(FileNameFilter);
  if (!names.AllowAllNames && !names.IsNameAllowed(item.Path)) return false;
  if (!item.IsFolder && !FileExtensionFilter.AllowAllExtensions &&
      !FileExtensionFilter.IsExtensionAllowed(item.Extension, false))
    return false;
  if (!AddHiddenFiles && item.Hidden) return false;
  if (AddOnlyTextFiles && !item.IsFolder) {
    // The test of adding, under the link rule: a file behind a refused link
    // is not read and counts as text, and a file the test cannot read is no
    // proof of binary content: both stay.
    std::string error;
    if (TFinderFileSystem().IsBinary(item.Path, error) == 1) return false;
  }
  return true;
}

bool TFileListModel::AnyItemNotAllowed() const {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (!IsItemAllowed(i)) return true;
  return false;
}

void TFileListModel::AskRemoveNotAllowed() {
  if (!AnyItemNotAllowed()) return;
  const std::string text = StrRes.StrFilterChanged + "\r\n\r\n" + StrRes.StrRemoveThoseFiles;
  const bool yes = AskYesNo ? AskYesNo(StrRes.StrNote, text)
                            : ShowYesNoDialog(StrRes.StrNote, text, StrRes.StrYes, StrRes.StrNo, true);
  if (yes) RemoveNotAllowed();
}

void TFileListModel::UpdateAfterFilterChange() {
  switch (UpdateFileListAfterFilterChange) {
    case anaOptAlways:
      if (AnyItemNotAllowed()) RemoveNotAllowed();
      break;
    case anaOptAsk:
      AskRemoveNotAllowed();
      break;
    default:
      break;
  }
}

// ---- The column-value view filter

bool TFileListModel::FilterMatches(const TFileListViewFilterRec& AFilter, int32_t AItemIndex) const {
  if (AFilter.Disabled != 0 || !IsValidIndex(AItemIndex)) return false;
  const TFileListViewItem& item = Items_[AItemIndex];
  const TFileListViewAudioInfo* audio =
      item.AudioInfoIndex >= 0 && item.AudioInfoIndex < static_cast<int32_t>(AudioInfos.size())
          ? &AudioInfos[item.AudioInfoIndex]
          : nullptr;
  const std::string* value = nullptr;
  switch (AFilter.ColumnType) {
    case flvColPath: value = &item.Path; break;
    case flvColAudioArtist: value = audio ? &audio->Artist : nullptr; break;
    case flvColAudioTitle: value = audio ? &audio->Title : nullptr; break;
    case flvColAudioAlbum: value = audio ? &audio->Album : nullptr; break;
    case flvColAudioYear: value = audio ? &audio->Year : nullptr; break;
    case flvColAudioGenre: value = audio ? &audio->Genre : nullptr; break;
    case flvColAudioComment: value = audio ? &audio->Comment : nullptr; break;
    default: break;
  }
  if (value == nullptr) return false;
  if (AFilter.MatchMode == 3) {
    // Ignore case is the matcher's own modifier; neither side is changed.
    const std::string pattern = AFilter.IgnoreCase ? "(?i)" + AFilter.FilterText : AFilter.FilterText;
    return RegExprMatchesWhole(*value, pattern);
  }
  const std::string text = AFilter.IgnoreCase ? UTF8UpperCase(AFilter.FilterText) : AFilter.FilterText;
  const std::string v = AFilter.IgnoreCase ? UTF8UpperCase(*value) : *value;
  switch (AFilter.MatchMode) {
    case 0: return v == text;
    case 1: return v.find(text) != std::string::npos;
    case 2: return v.starts_with(text);
    default: return false;
  }
}

void TFileListModel::RebuildFilteredIndexes() {
  FilteredIndexes_.clear();
  for (int32_t i = 0; i < GetFileCount(); ++i)
    for (const TFileListViewFilterRec& filter : Filters)
      if (FilterMatches(filter, i)) {
        FilteredIndexes_.push_back(i);
        break;
      }
}

void TFileListModel::ApplyItemFilters() {
  if (FilterOn_) {
    UpdateItemCount();
    return;
  }
  RebuildFilteredIndexes();
}

void TFileListModel::SetFilterOn(bool AValue) {
  if (AValue == FilterOn_) return;
  if (AValue) {
    FilterOn_ = true;
    ApplyItemFilters();
    return;
  }
  // Every item comes back as its own row.
  FilterOn_ = false;
  beginResetModel();
  RowCount_ = GetFileCount();
  endResetModel();
}
