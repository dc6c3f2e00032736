// KOBFileDialogs: the open and save dialogs of the program are Qt's own file
// dialog, never the desktop's, so that they behave alike everywhere:
// - icons and type names come from TShellIconProvider (name and stat
//   alone), so that browsing /proc, /sys, /dev, a FIFO or a slow network
//   folder never opens a file and never blocks;
// - in a right-to-left language the folder box and the file-name field read
//   left to right, and each filter's pattern shows as one left-to-right run
//   (an isolate mark before it, for display only): what the user types and
//   what the dialog returns stay as they were.
// Qt's texts in the dialog follow the interface language (QtTranslations).
// Interface thread.
#pragma once

class QFileDialog;

// Call after the dialog's name filters are set and before it is shown.
void PrepareFileDialog(QFileDialog& ADialog);

// The position of the chosen filter among the dialog's filters; -1 for none.
int SelectedNameFilterIndex(const QFileDialog& ADialog);
