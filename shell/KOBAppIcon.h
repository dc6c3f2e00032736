// KOBAppIcon: the program's own icon, drawn here (no picture files, no theme
// icons): a text sheet on the blue of the splash screen, with a round badge
// of two opposite arrows for the conversion.
//
// One drawing serves every size: the same figure scaled, with its edges on
// whole pixels. 16 to 48 pixels get their own proportions in whole pixels
// and arrows set pixel by pixel; at 16 and 24 the arrows stand on the sheet
// itself, dark blue, since a badge that small would not read. DrawAppIcon
// works on any thread (a QImage); AppIcon and InstallAppIcon need the
// QGuiApplication and its thread.
#pragma once

#include <QIcon>
#include <QImage>

// The sizes the icon is drawn at, in pixels; the icon scales these.
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon at ASize × ASize pixels (ASize from 1 to 1024; others give a
// null image), transparent around the rounded tile.
QImage DrawAppIcon(int ASize);

// The icon with a picture at each of kAppIconSizes, drawn on the first call.
const QIcon& AppIcon();

// Makes AppIcon the application's icon: the main window, every dialog, the
// progress window and the task bar (through the window manager) show it.
void InstallAppIcon();
