// The system's number format: decimal and thousands separators. Read by the
// number and size formatting of the whole library; set once at start (the
// program shell takes them from the user's locale) and by tests.
#pragma once

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
};

// The settings in force. Not synchronised: change them only before threads start.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
