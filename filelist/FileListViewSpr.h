// TFileListViewSpr: the file list with the interface language. SetLanguage
// copies every text the list shows (column captions, dialog, menu and
// progress texts, file-type names, status texts, the extension filter's
// captions) from the interface-text table over the English defaults; the
// captions the program gave its custom columns stay. It can run any number
// of times; an empty table changes nothing. Interface thread only.
#pragma once

#include <string>

#include "filelist/FileListView.h"

class TFileListViewSpr : public TFileListView {
 public:
  explicit TFileListViewSpr(QWidget* AParent = nullptr);

  void SetLanguage();
};

// The category the column chooser shows beside a column kind, from the
// interface-text table.
std::string LangColumnCategoryText(int32_t AColumnType);
