// The list's keys in a settings document: filters, adding options, the start
// folder of its dialogs, the column layout and the widths that differ from
// the defaults.
#include <charconv>
#include <set>

#include "filelist/FileListModel.h"
#include "textengine/ini/KOBDocINI.h"

namespace {

// The whole text must be a number: "12px" fails because the parse ends early, "+5" and " 5" fail
// because from_chars takes neither sign nor blank, and an overflow fails by its error code. AValue
// may have been changed on failure ("12px" leaves 12), so callers must test the result first.
bool ParseInt(const std::string& AText, int32_t& AValue) {
  if (AText.empty()) return false;
  const char* last = AText.data() + AText.size();
  const auto [end, ec] = std::from_chars(AText.data(), last, AValue);
  return ec == std::errc() && end == last;
}

// "key=value" entries of a value joined with "|"; entries without "=" are left out.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& AValue) {
  std::vector<std::pair<std::string, std::string>> entries;
  size_t start = 0;
  // With <= a final "|" yields one more, empty piece, which is dropped for want of "=". After the
  // last piece start is size + 1 and the loop ends. "a=1|b|c=2=3" gives {a, 1} and {c, 2=3}: only
  // the first "=" splits.
  while (start <= AValue.size()) {
    size_t bar = AValue.find('|', start);
    if (bar == std::string::npos) bar = AValue.size();
    const std::string entry = AValue.substr(start, bar - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    start = bar + 1;
  }
  return entries;
}

// Widths beyond this are no width a settings file should set.
constexpr int32_t kMaxColumnWidth = 10000;

}  // namespace

void TFileListModel::SaveToINI(TDocINI& AINI, bool ASaveColumnWidths, const std::string& ASection) {
  AINI.WriteString(ASection, "filter_name", FileNameFilter.FilterStr);
  AINI.WriteBool(ASection, "filter_name_matchcase", FileNameFilter.FilterStrMatchCase);
  AINI.WriteBool(ASection, "filter_name_regex", FileNameFilter.FilterStrIsRegex);
  AINI.WriteString(ASection, "filter_extension", FileExtensionFilter.GetCurrentExtensionsText(","));
  AINI.WriteBool(ASection, "subdirectories", SearchSubDirectories);
  AINI.WriteBool(ASection, "hiddenfiles", AddHiddenFiles);
  AINI.WriteBool(ASection, "filtersinglefiles", ApplyFilterForSingleFiles);
  AINI.WriteString(ASection, "initialdir_search", InitialDirSearch);
  // Tied to the option being offered, on saving as on loading: where it is not, the key is left
  // alone.
  if (ShowFilterOptOnlyTextFiles) AINI.WriteBool(ASection, "onlytextfiles", AddOnlyTextFiles);
  // The loop below writes info.Visible, so the flags are brought up to date first.
  SyncVisibleFlags();
  if (AllowColumnCustomization) {
    std::string columns;
    // Walks the columns in display order, because the order of the entries is itself the saved
    // layout that LoadFromINI restores.
    for (int32_t e : ColumnOrder_) {
      const TFileListViewColumnInfo& info = ColumnInfos_[e];
      if (!columns.empty()) columns += "|";
      columns += ColumnIDToKey(info.ColumnType, info.ColumnIndex) + "=" + (info.Visible ? "1" : "0");
    }
    if (!columns.empty()) AINI.WriteString(ASection, "columns", columns);
  }
  if (ASaveColumnWidths) {
    SyncColumnWidths();
    std::string widths;
    for (const TFileListViewColumnInfo& info : ColumnInfos_) {
      // Only widths that differ are written, so the other columns go on following their defaults.
      if (info.Width == info.DefaultWidth) continue;
      if (!widths.empty()) widths += "|";
      widths += ColumnIDToKey(info.ColumnType, info.ColumnIndex) + "=" + std::to_string(info.Width);
    }
    if (!widths.empty()) AINI.WriteString(ASection, "columnwidths", widths);
  }
}

// Each current value serves as the default of its read, so a missing key leaves that setting
// unchanged.
void TFileListModel::LoadFromINI(const TDocINI& AINI, const std::string& ASection) {
  std::string value;
  if (AINI.TryReadString(ASection, "filter_extension", value)) FileExtensionFilter.SetCurrentExtensions(value);
  // The three parts of the name filter are read first and set in one call, so no mixture of old
  // and new parts is ever applied.
  const bool matchCase = AINI.ReadBool(ASection, "filter_name_matchcase", FileNameFilter.FilterStrMatchCase);
  const bool regex = AINI.ReadBool(ASection, "filter_name_regex", FileNameFilter.FilterStrIsRegex);
  const std::string name = AINI.ReadString(ASection, "filter_name", FileNameFilter.FilterStr);
  FileNameFilter.SetFilter(name, regex, matchCase);
  SearchSubDirectories = AINI.ReadBool(ASection, "subdirectories", SearchSubDirectories);
  AddHiddenFiles = AINI.ReadBool(ASection, "hiddenfiles", AddHiddenFiles);
  ApplyFilterForSingleFiles = AINI.ReadBool(ASection, "filtersinglefiles", ApplyFilterForSingleFiles);
  if (ShowFilterOptOnlyTextFiles) AddOnlyTextFiles = AINI.ReadBool(ASection, "onlytextfiles", AddOnlyTextFiles);
  const std::string dir = AINI.ReadString(ASection, "initialdir_search", "");
  // A folder that is gone since the save is ignored and the present one stays.
  if (!dir.empty() && PathIsDirectory(dir)) InitialDirSearch = dir;

  bool layoutTaken = false;
  if (AllowColumnCustomization && AINI.TryReadString(ASection, "columns", value) && !value.empty()) {
    TFileListViewColumnVisInfoArray layout;
    std::set<int32_t> named;
    for (const auto& [key, number] : Entries(value)) {
      int32_t shown = 0, type = 0, index = 0;
      if (!ParseInt(number, shown) || !KeyToColumnID(key, type, index)) continue;
      const int32_t e = FindColumnInfo(static_cast<TFileListViewColumnType>(type), index, false);
      // A column named twice counts where it is named first.
      if (e < 0 || !ColumnInfos_[e].Listed || !named.insert(e).second) continue;
      // Only 1 shows the column; any other number that parses hides it.
      layout.push_back({e, shown == 1});
    }
    // A value that names no column leaves the layout as it is (so the
    // shown columns stay those of the view, whose widths a save reads).
    layoutTaken = !layout.empty();
    if (layoutTaken) {
      // Columns the value does not name follow behind the named ones and keep their visibility.
      // With listed columns 0 to 3 and a value naming 2 and 0, the layout becomes 2, 0, 1, 3.
      for (size_t e = 0; e < ColumnInfos_.size(); ++e)
        if (ColumnInfos_[e].Listed && !named.count(static_cast<int32_t>(e)))
          layout.push_back({static_cast<int32_t>(e), ColumnInfos_[e].Visible});
      ApplyColumnLayout(false, true, layout);
    }
  }
  bool widthSet = false;
  if (AINI.TryReadString(ASection, "columnwidths", value) && !value.empty()) {
    for (const auto& [key, number] : Entries(value)) {
      int32_t width = 0, type = 0, index = 0;
      // Widths from 0 to kMaxColumnWidth are taken; a bad entry is skipped without spoiling the
      // rest.
      if (!ParseInt(number, width) || width < 0 || width > kMaxColumnWidth || !KeyToColumnID(key, type, index))
        continue;
      const int32_t e = FindColumnInfo(static_cast<TFileListViewColumnType>(type), index, false);
      if (e < 0) continue;
      ColumnInfos_[e].Width = width;
      widthSet = true;
    }
  }
  // The rebuild waits until the widths are in place, so one call serves both keys. Without a
  // usable entry in either there is none.
  if (layoutTaken)
    RebuildColumns(true, true, true);
  else if (widthSet)
    RebuildColumns(false, true, false);
}
