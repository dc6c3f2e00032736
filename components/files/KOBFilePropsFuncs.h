// File times to local date-times, and the file manager's properties dialog.
//
// The properties dialog is asked for over D-Bus
// (org.freedesktop.FileManager1.ShowItemProperties); where no file manager
// answers on the session bus, CanShowFileProperties is false and callers hide
// the command. Nothing is reported back from the dialog itself.
#pragma once

#include <QVariantList>
#include <ctime>
#include <string>

#include "foundation/platform/DateTime.h"

// A UTC time (seconds and nanoseconds since 1970) as a local date-time, to
// the millisecond; 0 when the time cannot be converted.
TDateTime FileTimeToLocalDateTime(const timespec& AFileTime);
// Whether a file manager offers the properties dialog on the session bus.
bool CanShowFileProperties();
// The arguments of the properties call for AFileName: a list holding its
// file URL, and an empty startup id. One trailing "/" is removed (not from
// "/" itself); nothing else: a name may start or end in a blank, and a
// trimmed one would name another file. None when AFileName is not absolute.
QVariantList FilePropertiesCallArguments(const std::string& AFileName);
// Asks the file manager to show the item's properties; false when the call
// could not be made.
bool ShowFileProperties(const std::string& AFileName);
