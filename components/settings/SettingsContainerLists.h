// The options panel's list controls behind plain functions: the list view's
// header declares alignment names that the value boxes' header declares too,
// so the two are never included in one source file. Null or foreign widgets
// are ignored. Interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/basic/KOBBasic.h"

struct TSCListBoxEntry {
  std::string Caption;
  int32_t ID = 0;
  std::string Key;
  int32_t TextID = -1;
};

QWidget* SCCreateListView(QWidget* AParent, int32_t AColumns);
bool SCIsListView(QWidget* AControl);
void SCListViewSetColumnCaption(QWidget* AControl, int32_t AIndex, const std::string& ACaption);
void SCListViewDeleteSelected(QWidget* AControl);
void SCListViewDeleteAll(QWidget* AControl);

QWidget* SCCreateListBox(QWidget* AParent, const std::vector<TSCListBoxEntry>& AEntries,
                         std::function<void()> AOnRearranged);
bool SCIsListBox(QWidget* AControl);
void SCListBoxGetIDs(QWidget* AControl, TIntArray& AIDs);
void SCListBoxSetOrder(QWidget* AControl, const TIntArray& AIDs);
// Items whose text number is 0 or more get the text ATextOf gives.
void SCListBoxRecaption(QWidget* AControl, const std::function<std::string(int32_t)>& ATextOf);
