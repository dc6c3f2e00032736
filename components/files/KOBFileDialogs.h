// KOBFileDialogs: the open and save dialogs of the program are Qt's own file
// dialog, never the desktop's, so that they behave alike everywhere:
// - icons and type names come from TShellIconProvider (name and file
//   type alone), so that browsing /proc, /sys, /dev, a FIFO or a network folder
//   never opens a file to guess its type;
// - in a right-to-left language the folder box reads left to right, each
//   filter's pattern shows as one left-to-right run (an isolate mark before
//   it, for display only), the names, sizes and dates of the listed files
//   read in their own direction, and the buttons (also those of the
//   dialog's own question before replacing a file) show their text without
//   an icon: what the user types and what the dialog returns stay as they
//   were.
// - the paths it returns are those typed or picked, symbolic links in them
//   not resolved, so that what the program reads or writes there meets each
//   link under the link rule. (The dialog itself shows folders as the user
//   may see them, following links as the system does.)
// Qt's texts in the dialog follow the interface language (SprConstsQt).
// Interface thread.
#pragma once

#include <QFileDialog>
#include <QStyledItemDelegate>

// Shows each item's text in the direction of its first letter (a text that
// does not start right to left is isolated as a left-to-right run), so
// that a name such as ".config", a size or a date keeps its order in a
// right-to-left view while an Arabic name still reads right to left; the
// view's layout stays mirrored and the item's data is not changed.
class TOwnDirectionTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
};

// Call after the dialog's name filters are set and before it is shown.
void PrepareFileDialog(QFileDialog& ADialog);

// The position of the chosen filter among the dialog's filters; -1 for none.
int SelectedNameFilterIndex(const QFileDialog& ADialog);

// A save dialog whose default suffix follows the program's rule for names:
// a leading dot belongs to the name, so a name typed as ".notes" has no
// extension and gets the default suffix (".notes.filelist"), as "notes"
// does, before the dialog looks for an existing file of that name and asks
// before replacing it, also where the list selected the file of the typed
// name. (Qt's own rule takes any dot for an extension.) A name with an
// extension of its own, and a folder of the typed name, stay as typed. In
// open mode it is Qt's dialog.
class TSaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override;
};
