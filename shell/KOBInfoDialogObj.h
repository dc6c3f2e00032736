// TInfoDialogObj: the program's help and about window. A header picture
// above six tabs (5000 to 5005), each a scrollable page of marked-up text.
// The window is built on the first ShowInfoWindow and deletes itself when
// the user closes it; the object then builds a new one on the next call.
// It is a non-modal window parented to the owner window.
//
// Page texts come from the interface-text table by number (PageHTML, a pure
// function of the values here and the loaded table). Ownership: the window
// follows Qt's parent chain (the owner window); the object holds a guarded
// pointer to it. Interface thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"
#include "texts/SprConsts.h"

class TInfoDialogObj {
 public:
  static constexpr int32_t kFirstPage = 5000;
  static constexpr int32_t kLastPage = 5005;

  explicit TInfoDialogObj(QWidget* AOwnerWindow);
  ~TInfoDialogObj();
  TInfoDialogObj(const TInfoDialogObj&) = delete;
  TInfoDialogObj& operator=(const TInfoDialogObj&) = delete;

  TLanguageID Language() const { return Language_; }
  // Re-texts an open window.
  void SetLanguage(TLanguageID AValue);
  std::string ProgID, ProgYear, ProgCompilationYear, ProgVersion, ProgVersionAsYYMMDD;
  std::function<void(TLanguageID ALanguage, QImage& APicture)> OnFetchHeaderImage;
  TIntArray HelpTexts;
  TStrArray InfoThanks;
  uint32_t ColorLinks = 0xB57254;  // blue, green, red bytes

  // Shows the window (building it when needed) with page APage active,
  // restored when it was minimised, raised and activated. The help menu's
  // items, F1 and the main window's help link all come here.
  void ShowInfoWindow(int32_t APage);
  // The open window, or null.
  QWidget* Window() const { return Window_; }
  // The mark-up of a page in the loaded language.
  std::string PageHTML(int32_t APage) const;

 private:
  void Build();
  void Retext();

  QWidget* Owner_ = nullptr;
  QPointer<QWidget> Window_;
  TLanguageID Language_ = kLanguageEnglish;
};
