// TFontManager: the fonts that the font selection dialog offers: the
// system's font families (QFontDatabase::families()), each classified once
// when added, sorted by lower-case name, and filtered by a name filter and by
// class, line weight and pitch switches.
//
// Entries of kind 1 stand for font files registered as Qt application fonts
// (the id is kept per file); kind 2, registration for the whole system, has
// no counterpart here: its removal returns false. Deleting entries rebuilds
// the visible list. One owner; interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"

struct TFMFontRec {
  std::string Name;
  std::string Source;  // "System" or the font file
  bool SourceVisible = true;
  bool FilterVisible = true;
  std::string NameLower;
  std::string FileType;  // "?" for a system font, else the upper-case extension
  int32_t Kind = 0;      // 0 system, 1 file for this process, 2 file for the whole system
  bool Reserved1 = false, Reserved2 = false;
  int32_t Styles = 0, Reserved3 = 0;
  bool FixedPitch = false;
  int32_t FontClass = 0;   // 0 serif, 1 sans serif, 2 other
  int32_t LineWeight = 0;  // 0 thin, 1 average, 2 thick
  int32_t InkPixels = 0;
};
using TFMFonts = std::vector<TFMFontRec>;

struct TFMFontStyleRec {
  bool Bold = false;
  bool Italic = false;
  int32_t Style = 0;  // 0 regular, 1 bold, 2 italic, 3 bold italic
  int32_t Style2 = 0;
};
using TFMFontStyles = std::vector<TFMFontStyleRec>;

class TFontManager {
 public:
  TFontManager();
  // Unregisters the font files it holds.
  ~TFontManager();
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // Appends the system's families ("@" variants skipped when the base name is
  // listed), sorts, and rebuilds the visible list; the filter is not applied
  // to the new entries.
  void LoadSystemFonts();
  // As LoadSystemFonts over a given list of names (the system's list in
  // LoadSystemFonts; tests pass a fixed one).
  void LoadFonts(const TStrArray& ANames);
  // Appends and classifies one entry; its index.
  int32_t AddFont(const std::string& AName, int32_t AKind, const std::string& AFileName);
  // Registers a font file as an application font and adds its families as
  // kind 1; false when Qt cannot read the file.
  bool AddFontFile(const std::string& AFileName);

  // An empty record for an index outside the visible list.
  TFMFontRec GetVisibleFont(int32_t AIndex) const;
  int32_t FontCountAll() const { return int32_t(Fonts_.size()); }
  int32_t FontCountVisible() const { return int32_t(Visible_.size()); }
  int32_t StyleCount() const { return int32_t(Styles_.size()); }
  int32_t StyleFontCountAll() const { return FontCountAll() * StyleCount(); }
  int32_t StyleFontCountVisible() const { return FontCountVisible() * StyleCount(); }
  const TFMFontStyles& Styles() const { return Styles_; }
  const TFMFonts& Fonts() const { return Fonts_; }

  const std::string& Filter() const { return Filter_; }
  // Lower-cased; applied when it differs. "a, -b": names with "a" but not "b".
  void SetFilter(const std::string& AValue);
  void SetFilterFlags(bool ASerif, bool ASansSerif, bool AOther, bool AThin, bool AAverage, bool AThick,
                      bool AFixed, bool AVariable);
  // The switches, in SetFilterFlags order.
  bool Switch(int AIndex) const { return Switches_[AIndex]; }
  void SetSwitch(int AIndex, bool AValue);
  bool VisibleSystemFonts() const { return VisibleSystemFonts_; }
  void SetVisibleSystemFonts(bool AValue);
  bool VisibleFileFonts() const { return VisibleFileFonts_; }
  void SetVisibleFileFonts(bool AValue);
  bool SystemWideRegistration = false;
  void SetStyles(bool ARegular, bool ABold, bool AItalic, bool ABoldItalic);

  int32_t IndexOfFontFile(const std::string& AFileName) const;
  bool RemoveFont(const std::string& AFileName, int32_t ADefaultKind);
  bool RemoveFonts(int32_t ADefaultKind, const TStrArray& AFileNames);
  void DeleteFont(int32_t AIndex, bool AUnregister);

 private:
  void ApplyFilter();
  void RebuildVisible();
  void TakeSourceVisible();
  bool Unregister(const std::string& AFileName, int32_t AKind);

  TFMFonts Fonts_;
  std::vector<int32_t> Visible_;
  bool Switches_[8] = {true, true, true, true, true, true, true, true};
  bool VisibleSystemFonts_ = true;
  bool VisibleFileFonts_ = true;
  std::string Filter_;
  TFMFontStyles Styles_;
  std::map<std::string, int> ApplicationFontIds_;
};
