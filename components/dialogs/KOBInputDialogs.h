// KOBInputDialogs: small modal dialogs built in code: text input (one-line
// edit, drop-down list or memo), questions with two or three buttons, a
// message, and the text display behind ShowString.
//
// Each dialog is built, shown modally, centred on the active window, and
// destroyed before the function returns. None is wider or taller than the
// free area of its screen (KOBScreenFit): its text wraps to the width it
// has, a path or another long run breaking anywhere, and a text still too
// tall scrolls, so that the buttons stay on the screen. Escape and closing the window answer
// like the last cancel button: the input functions then leave AResult as
// kInputCancelled, ShowYesNoDialog gives false, ShowYesNoCancelDialog 3.
// Interface thread only; never call these without a window system (batch
// mode), where nobody could answer.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/basic/KOBBasic.h"

class QWidget;

// The result of a cancelled input dialog: one U+0000 character, so that a
// confirmed empty input ("") can be told apart.
inline const std::string kInputCancelled(1, '\0');

// Question answers.
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;
inline constexpr int32_t kAnswerCancel = 3;

// Texts shorter than this many bytes are shown as a message by ShowString.
inline constexpr int32_t kShowStringMaxLength = 400;

// AResult := kInputCancelled, then the edit's text when confirmed. APassword
// hides the characters. An empty ACancelCaption gives no Cancel button.
void ShowInputEditDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, bool APassword,
                         std::string& AResult);
// A drop-down list of AItems (no typing), the first item selected; ADefault
// is not used. AResult gets the chosen item as it was given, byte for byte.
void ShowInputListDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, const TStrArray& AItems,
                         std::string& AResult);
// A resizable dialog with a memo holding ADefault.
void ShowInputMemoDialog(const std::string& ACaption, const std::string& AText, const std::string& AOKCaption,
                         const std::string& ACancelCaption, const std::string& ADefault, std::string& AResult);

// True only for the first button. Lines of AText longer than 80 characters
// are wrapped.
bool ShowYesNoDialog(const std::string& ACaption, const std::string& AText, const std::string& AYesCaption,
                     const std::string& ANoCaption, bool AShowGlyphs);
// kAnswerYes, kAnswerNo or kAnswerCancel.
int32_t ShowYesNoCancelDialog(const std::string& ACaption, const std::string& AText, const std::string& AYesCaption,
                              const std::string& ANoCaption, const std::string& ACancelCaption, bool AShowGlyphs);
void ShowMessageDialog(const std::string& ACaption, const std::string& AText, const std::string& AButtonCaption);

enum class TMessageKind { Information, Warning, Error };
// A message box with AKind's icon and one OK button, modal, centred on
// AParent's window (the active window when null). Every message box of the program goes through
// here, so that its button reads the interface text (157, "OK") in the
// interface language rather than in Qt's. A CR LF in AText is one line break.
void ShowMessageBox(TMessageKind AKind, const std::string& ACaption, const std::string& AText,
                    QWidget* AParent = nullptr);

// A text shorter than AMaxLength bytes as a message in double quotes (its
// button reads text 157, "OK"), a longer one in a read-only-use memo dialog.
void ShowText(const std::string& ACaption, const std::string& AText, int32_t AMaxLength);
// ShowText("String", AText, kShowStringMaxLength).
void ShowString(const std::string& AText);
