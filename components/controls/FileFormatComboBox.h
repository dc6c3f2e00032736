// TFileFormatComboBox: the file formats offered for a target file by profile
// (pictures or texts), read and written as a bare extension ("PNG").
//
// Picture profiles are drop-down lists; text profiles accept a typed
// extension. The item names are fixed English texts; SetLanguage only
// translates the word "Image" for the three languages that need it. Owned by
// its Qt parent; interface thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>

enum TFileFormatComboBoxProfile : int32_t {
  ffpCustom = 0,
  ffpImgDefFromFile = 1,
  ffpImgDefNew = 2,
  ffpImgAllFromFile = 3,
  ffpImgAllNew = 4,
  ffpTextDefFromFile = 5,
  ffpTextDefNew = 6
};

class TFileFormatComboBox : public QComboBox {
 public:
  explicit TFileFormatComboBox(QWidget* AParent = nullptr);

  TFileFormatComboBoxProfile Profile() const { return Profile_; }
  // A different profile rebuilds the items.
  void SetProfile(TFileFormatComboBoxProfile AValue);
  // 0 to 6 set the profile and rebuild, also when unchanged; others are ignored.
  void SetProfileIndex(int32_t AValue);

  // The text up to the first " - ", trimmed: "PNG - Portable Network Graphics" gives "PNG".
  std::string Extension() const;
  // Selects the first item named AValue (any case); without such an item a
  // box that takes typed text shows AValue, a list keeps its selection.
  void SetExtension(const std::string& AValue);

  // Rebuilds the items (first selected) and translates "Image" for German,
  // Spanish and French.
  void SetLanguage(int32_t ALanguage);

  // The user chose an item or typed.
  std::function<void(TFileFormatComboBox*)> OnChange;

 private:
  void BuildItems();
  void ReplaceInItems(const QString& AOld, const QString& ANew);

  TFileFormatComboBoxProfile Profile_ = ffpCustom;
};
