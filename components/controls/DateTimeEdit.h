// TDateTimeEdit: a masked one-line edit for a date and time in the system's
// short date and long time format, also readable and writable as the 14-digit
// stamp "yyyymmddhhnnss".
//
// The system's formats are rewritten in the letters of FormatDateTime with a
// fixed width for every field (dd, mm, yyyy, hh, nn, ss; 24-hour clock; AM/PM,
// milliseconds, names and time zones dropped), so that the mask, one digit per
// letter, takes every value. Text that does not fit the format leaves the
// value unchanged. Owned by its Qt parent; interface thread only.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/platform/DateTime.h"

enum TDateTimeEditFormat : int32_t { defDefault = 0 };

// Rewrites a Qt date format and time format ("M/d/yyyy", "HH:mm:ss") into
// this edit's format ("mm/dd/yyyy hh:nn:ss") and the Qt input mask for it
// ("99/99/9999 99:99:99;_").
void BuildDateTimeFormat(const QString& AQtDateFormat, const QString& AQtTimeFormat, std::string& AFormat,
                         QString& AMask);

class TDateTimeEdit : public QLineEdit {
 public:
  explicit TDateTimeEdit(QWidget* AParent = nullptr);

  TDateTime DateTime() const { return DateTime_; }
  void SetDateTime(TDateTime AValue);
  std::string DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator() const;
  // A stamp that is too long, holds a non-digit or names no valid date leaves
  // the value unchanged.
  void SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(const std::string& AValue);
  TDateTimeEditFormat Format() const { return Format_; }
  // Rebuilds the format from the system's (QLocale::system()).
  void SetFormat(TDateTimeEditFormat AValue);
  const std::string& DateTimeFormat() const { return DateTimeFormat_; }

  // After each edit of the text, with DateTime already re-read.
  std::function<void(TDateTimeEdit*)> OnChange;
  // When editing ends (Enter, focus lost).
  std::function<void(TDateTimeEdit*)> OnEditingDone;
  // When the value changed by the user's typing.
  std::function<void(TDateTimeEdit*, TDateTime)> OnDateTimeChange;

 private:
  bool ReadText();
  TDateTime DateTime_ = 0;
  TDateTimeEditFormat Format_ = defDefault;
  std::string DateTimeFormat_;
};
