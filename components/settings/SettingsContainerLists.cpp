/*
 * Creates list controls and works on them through plain QWidget pointers, so callers need not know
 * the concrete list classes. Functions that take a control cast it back first; null or a control
 * of another type is ignored, and the two type checks answer false for it.
 */
#include "components/settings/SettingsContainerLists.h"

#include <QSignalBlocker>

#include "components/lists/VirtualListBox.h"
#include "components/lists/VirtualListView.h"

QWidget* SCCreateListView(QWidget* AParent, int32_t AColumns) {
  auto* view = new TVirtualListView(AParent);
  // Column k gets index k, the number SCListViewSetColumnCaption later takes; "Col" stands until
  // then.
  for (int32_t k = 0; k < AColumns; ++k) view->Model()->AddColumn(vlvColCustomStr, k, "Col", 100, 0);
  view->setMinimumHeight(120);
  return view;
}

bool SCIsListView(QWidget* AControl) { return dynamic_cast<TVirtualListView*>(AControl) != nullptr; }

void SCListViewSetColumnCaption(QWidget* AControl, int32_t AIndex, const std::string& ACaption) {
  if (auto* v = dynamic_cast<TVirtualListView*>(AControl)) {
    v->SetColumnCaption(vlvColCustomStr, AIndex, ACaption);
    v->viewport()->update();
  }
}

void SCListViewDeleteSelected(QWidget* AControl) {
  if (auto* v = dynamic_cast<TVirtualListView*>(AControl)) v->DeleteSelected();
}

void SCListViewDeleteAll(QWidget* AControl) {
  if (auto* v = dynamic_cast<TVirtualListView*>(AControl)) v->Model()->DeleteAll();
}

QWidget* SCCreateListBox(QWidget* AParent, const std::vector<TSCListBoxEntry>& AEntries,
                         std::function<void()> AOnRearranged) {
  auto* list = new TVirtualListBox(AParent);
  // The text number travels as the item's tag, which SCListBoxRecaption reads back.
  for (const auto& e : AEntries) list->AddItem(e.Caption, e.ID, e.Key, true, e.TextID);
  // The callback is moved into the handler because it must outlive this call; an empty one is
  // tolerated.
  list->OnRearrangingDone = [f = std::move(AOnRearranged)](TVirtualListBox*) {
    if (f) f();
  };
  return list;
}

bool SCIsListBox(QWidget* AControl) { return dynamic_cast<TVirtualListBox*>(AControl) != nullptr; }

// For another kind of control AIDs keeps its former content, so it isn't cleared.
void SCListBoxGetIDs(QWidget* AControl, TIntArray& AIDs) {
  if (auto* l = dynamic_cast<TVirtualListBox*>(AControl)) l->GetItemIDs(AIDs);
}

void SCListBoxSetOrder(QWidget* AControl, const TIntArray& AIDs) {
  if (auto* l = dynamic_cast<TVirtualListBox*>(AControl)) {
    // Works on a copy, leaving the caller's list as it was.
    TIntArray ids = AIDs;
    l->SetItemOrderByIDs(ids);
  }
}

void SCListBoxRecaption(QWidget* AControl, const std::function<std::string(int32_t)>& ATextOf) {
  auto* l = dynamic_cast<TVirtualListBox*>(AControl);
  if (!l) return;
  // The list box has no renaming: its items are added anew in the shown order.
  const TVirtualListBoxItems items = l->Items();
  const QSignalBlocker block(l);
  l->Clear();
  // A tag of 0 or more is looked up again, so tag 12 takes the text of ATextOf(12); tag -1 keeps
  // its present text. ATextOf must not be empty if such tags occur.
  for (const auto& item : items)
    l->AddItem(item.Tag >= 0 ? ATextOf(item.Tag) : item.Text, item.IntID, item.StrID, item.Enabled, item.Tag);
  l->update();
}
