/*
 * Keeps a list of font records and, beside it, a list of the indices of those currently shown.
 * Each record carries two flags, one set from its source and one from the filters, and is shown
 * when both are true. Changing a filter or source setting recomputes one flag and then rebuilds
 * the indices. Since the indices are positions in the record list, a sort or an erase must be
 * followed by a rebuild before they are used again.
 */
#include "components/fonts/KOBFontManager.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <set>

#include "components/fonts/KOBFontClassifier.h"
#include "foundation/platform/CaseMapping.h"

TFontManager::TFontManager() {
  Styles_.push_back({false, false, 0, 0});
  ApplyFilter();
}

// Names are collected first because RemoveFonts erases from Fonts_. A file with several families
// is listed once for each; after its first removal the repeats find no entry, fall back to kind 2
// and do nothing.
TFontManager::~TFontManager() {
  TStrArray files;
  for (const TFMFontRec& font : Fonts_)
    if (font.Kind == 1 || font.Kind == 2) files.push_back(font.Source);
  if (!files.empty()) RemoveFonts(2, files);
}

void TFontManager::LoadSystemFonts() {
  TStrArray names;
  for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
  LoadFonts(names);
}

void TFontManager::LoadFonts(const TStrArray& ANames) {
  const std::set<std::string> all(ANames.begin(), ANames.end());
  for (const std::string& name : ANames) {
    if (!name.empty() && name[0] == '@' && all.count(name.substr(1))) continue;
    AddFont(name, 0, "");
  }
  // Sorting moves the records, which leaves the indices in Visible_ stale until TakeSourceVisible
  // rebuilds them.
  std::sort(Fonts_.begin(), Fonts_.end(),
            [](const TFMFontRec& A, const TFMFontRec& B) { return A.NameLower < B.NameLower; });
  TakeSourceVisible();
}

// Does not rebuild Visible_, so the new entry stays unseen until the caller does that. The
// returned index holds only until the next sort or erase.
int32_t TFontManager::AddFont(const std::string& AName, int32_t AKind, const std::string& AFileName) {
  TFMFontRec font;
  font.Name = AName;
  font.NameLower = UTF8LowerCase(AName);
  font.Kind = AKind;
  if (AKind == 0) {
    font.Source = "System";
    font.FileType = "?";
    font.SourceVisible = VisibleSystemFonts_;
  } else {
    font.Source = AFileName;
    font.FileType = UTF8UpperCase(ExtractExtNoDot(AFileName));
    font.SourceVisible = VisibleFileFonts_;
  }
  TFontClassification info;
  ClassifyFont(AName, info);
  font.FixedPitch = info.FixedPitch;
  font.FontClass = info.FontClass;
  font.LineWeight = info.LineWeight;
  font.InkPixels = info.InkPixels;
  Fonts_.push_back(std::move(font));
  return int32_t(Fonts_.size()) - 1;
}

bool TFontManager::AddFontFile(const std::string& AFileName) {
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(AFileName));
  if (id < 0) return false;
  // The id is kept under the file name because Unregister needs it to release the font; each
  // family gets its own entry with the same Source.
  ApplicationFontIds_[AFileName] = id;
  for (const QString& family : QFontDatabase::applicationFontFamilies(id)) AddFont(family.toStdString(), 1, AFileName);
  RebuildVisible();
  return true;
}

TFMFontRec TFontManager::GetVisibleFont(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FontCountVisible()) return {};
  return Fonts_[size_t(Visible_[size_t(AIndex)])];
}

void TFontManager::SetFilter(const std::string& AValue) {
  const std::string lower = UTF8LowerCase(AValue);
  if (lower == Filter_) return;
  Filter_ = lower;
  ApplyFilter();
}

void TFontManager::SetFilterFlags(bool ASerif, bool ASansSerif, bool AOther, bool AThin, bool AAverage, bool AThick,
                                  bool AFixed, bool AVariable) {
  const bool values[8] = {ASerif, ASansSerif, AOther, AThin, AAverage, AThick, AFixed, AVariable};
  std::copy(values, values + 8, Switches_);
  ApplyFilter();
}

void TFontManager::SetSwitch(int AIndex, bool AValue) {
  if (AIndex < 0 || AIndex > 7 || Switches_[AIndex] == AValue) return;
  Switches_[AIndex] = AValue;
  ApplyFilter();
}

void TFontManager::SetVisibleSystemFonts(bool AValue) {
  if (AValue == VisibleSystemFonts_) return;
  VisibleSystemFonts_ = AValue;
  TakeSourceVisible();
}

void TFontManager::SetVisibleFileFonts(bool AValue) {
  if (AValue == VisibleFileFonts_) return;
  VisibleFileFonts_ = AValue;
  TakeSourceVisible();
}

// Leaves Visible_ alone but changes StyleCount, and with it the StyleFontCount results; with all
// four false they are 0.
void TFontManager::SetStyles(bool ARegular, bool ABold, bool AItalic, bool ABoldItalic) {
  Styles_.clear();
  if (ARegular) Styles_.push_back({false, false, 0, 0});
  if (ABold) Styles_.push_back({true, false, 1, 1});
  if (AItalic) Styles_.push_back({false, true, 2, 2});
  if (ABoldItalic) Styles_.push_back({true, true, 3, 3});
}

void TFontManager::TakeSourceVisible() {
  for (TFMFontRec& font : Fonts_) font.SourceVisible = font.Kind == 0 ? VisibleSystemFonts_ : VisibleFileFonts_;
  RebuildVisible();
}

void TFontManager::RebuildVisible() {
  Visible_.clear();
  for (size_t i = 0; i < Fonts_.size(); ++i)
    if (Fonts_[i].SourceVisible && Fonts_[i].FilterVisible) Visible_.push_back(int32_t(i));
}

// Include terms are alternatives, and an exclude term overrides them because it is tested last:
// "sans, -mono" keeps "dejavu sans" and drops "dejavu sans mono". With exclusions alone, include
// is empty and each name starts as passing.
void TFontManager::ApplyFilter() {
  std::vector<std::string> include, exclude;
  if (!Filter_.empty()) {
    TStrArray parts;
    ExplodeAtChars(parts, ByteSetOf(",;"), Filter_);
    if (parts.size() == 1) {
      // A lone "-" is searched for as text; only a longer term can exclude. This single term is
      // used untrimmed, so its spaces count.
      if (Filter_.size() > 1 && Filter_[0] == '-')
        exclude.push_back(Filter_.substr(1));
      else
        include.push_back(Filter_);
    } else {
      TrimStrArray(parts);
      for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (part.size() > 1 && part[0] == '-')
          exclude.push_back(part.substr(1));
        else
          include.push_back(part);
      }
    }
  }
  const bool switchesOff = std::find(Switches_, Switches_ + 8, false) != Switches_ + 8;
  for (TFMFontRec& font : Fonts_) {
    bool pass = include.empty();
    for (const std::string& term : include)
      if (font.NameLower.find(term) != std::string::npos) pass = true;
    for (const std::string& term : exclude)
      if (font.NameLower.find(term) != std::string::npos) pass = false;
    if (pass && switchesOff) {
      // One switch of each group must be on: a sans serif, average, variable font needs 1, 4 and
      // 7. The clamps keep each index inside its group.
      const int cls = std::clamp(font.FontClass, 0, 2), weight = std::clamp(font.LineWeight, 0, 2);
      if (!Switches_[cls] || !Switches_[3 + weight] || !Switches_[font.FixedPitch ? 6 : 7]) pass = false;
    }
    font.FilterVisible = pass;
  }
  RebuildVisible();
}

int32_t TFontManager::IndexOfFontFile(const std::string& AFileName) const {
  std::string key = AFileName;
  if (FileExtIs(AFileName, "PFM")) {
    const size_t dot = AFileName.rfind('.');
    key = AFileName + "|" + AFileName.substr(0, dot) + ".pfb";
  }
  for (size_t i = 0; i < Fonts_.size(); ++i)
    if ((Fonts_[i].Kind == 1 || Fonts_[i].Kind == 2) && Fonts_[i].Source == key) return int32_t(i);
  return -1;
}

bool TFontManager::Unregister(const std::string& AFileName, int32_t AKind) {
  // Whole-system registration does not exist here: nothing to remove.
  if (AKind != 1) return false;
  const auto it = ApplicationFontIds_.find(AFileName);
  if (it == ApplicationFontIds_.end()) return false;
  const bool removed = QFontDatabase::removeApplicationFont(it->second);
  // Dropped even if Qt refuses the removal, so a second call for the file returns false.
  ApplicationFontIds_.erase(it);
  return removed;
}

bool TFontManager::RemoveFont(const std::string& AFileName, int32_t ADefaultKind) {
  const int32_t index = IndexOfFontFile(AFileName);
  // Runs before the entries are deleted, because the kind is read from the first of them.
  const bool removed = Unregister(AFileName, index >= 0 ? Fonts_[size_t(index)].Kind : ADefaultKind);
  // A file may hold several families: every entry of it goes.
  for (int32_t i = IndexOfFontFile(AFileName); i >= 0; i = IndexOfFontFile(AFileName)) DeleteFont(i, false);
  return removed;
}

bool TFontManager::RemoveFonts(int32_t ADefaultKind, const TStrArray& AFileNames) {
  bool any = false;
  for (const std::string& file : AFileNames)
    if (RemoveFont(file, ADefaultKind)) any = true;
  return any;
}

void TFontManager::DeleteFont(int32_t AIndex, bool AUnregister) {
  if (AIndex < 0 || AIndex >= FontCountAll()) return;
  if (AUnregister) {
    // Copied because RemoveFont takes the name by reference and erases the record that holds it.
    const TFMFontRec font = Fonts_[size_t(AIndex)];
    RemoveFont(font.Source, font.Kind);
    return;
  }
  Fonts_.erase(Fonts_.begin() + AIndex);
  RebuildVisible();
}
