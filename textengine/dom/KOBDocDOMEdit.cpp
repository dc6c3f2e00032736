// The editing operations of the document model: changes of inner texts, tag
// names and attributes, and the removal of attributes and elements. Every
// walk uses an explicit stack, so a deep tree cannot exhaust the thread's
// stack.
#include <utility>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprFuncs.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "textengine/dom/KOBDocDOM.h"

namespace {

void InsertAtCharacter(std::string& AText, const std::string& AInsert, int32_t APosition) {
  if (AInsert.empty() || APosition == 0) return;
  const int64_t length = static_cast<int64_t>(UTF8Length(AText));
  const int64_t p = APosition > 0 ? APosition : length + APosition + 2;
  if (p < 1 || p > length + 1) return;
  AText.insert(UTF8CharToBytePos(AText, static_cast<size_t>(p - 1)), AInsert);
}

// Upper or lower case of an ASCII text in place, as the root rules map
// ASCII letters exactly so: a large tree's texts then need no new strings.
// False (text untouched) for other modes and for non-ASCII text.
bool ChangeASCIICaseInPlace(std::string& AText, int32_t AMode) {
  if (AMode != wtUppercase && AMode != wtLowercase) return false;
  for (char c : AText)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  const bool upper = AMode == wtUppercase;
  for (char& c : AText) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

bool IsBlank(const std::string& AText) {
  for (unsigned char c : AText)
    if (c > 32) return false;
  return true;
}

// Visits ARoot and, with ARecursive, its subtree in document order; AVisit
// returns whether to go into the node's children.
template <class F>
void Walk(TDOMNode* ARoot, bool ARecursive, F AVisit) {
  std::vector<TDOMNode*> stack{ARoot};
  while (!stack.empty()) {
    TDOMNode* n = stack.back();
    stack.pop_back();
    if (!AVisit(n) || !ARecursive) {
      if (n == ARoot) return;
      continue;
    }
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

// Applies AChange to the attributes: all of them, or those named in ANames
// (ignoring case).
bool ChangeAttributes(TKeyValueArrayObj& AItems, bool AKeys, const TDOMTextChange& AChange, const TStrArray* ANames,
                      int32_t* AError) {
  int32_t error = 0;
  const TDOMTextChange& c = AChange;
  switch (c.Kind) {
    case TDOMTextChange::kReplace:
      if (ANames) {
        if (AKeys)
          AItems.ReplaceInSelectedKeys(c.Find, c.Replacement, *ANames, c.CaseSensitive, c.RegEx, c.Whole, &error);
        else
          AItems.ReplaceInSelectedValues(c.Find, c.Replacement, *ANames, c.CaseSensitive, c.RegEx, c.Whole, &error);
      } else if (AKeys) {
        AItems.ReplaceInKeys(c.Find, c.Replacement, c.CaseSensitive, c.RegEx, c.Whole, &error);
      } else {
        AItems.ReplaceInValues(c.Find, c.Replacement, c.CaseSensitive, c.RegEx, c.Whole, &error);
      }
      break;
    case TDOMTextChange::kTrim:
      if (AKeys) break;
      if (ANames) {
        for (auto& item : AItems.Items)
          for (const std::string& name : *ANames)
            if (UTF8UpperCase(item.Key) == UTF8UpperCase(name)) {
              item.Value = TrimSides(item.Value, c.Left, c.Right);
              break;
            }
      } else {
        AItems.TrimValues(c.Left, c.Right);
      }
      break;
    case TDOMTextChange::kPrepend:
      if (ANames)
        AKeys ? AItems.PrependToSelectedKeys(true, c.Text, *ANames) : AItems.PrependToSelectedValues(true, c.Text, *ANames);
      else
        AKeys ? AItems.PrependToKeys(c.Text) : AItems.PrependToValues(c.Text);
      break;
    case TDOMTextChange::kAppend:
      if (ANames)
        AKeys ? AItems.AppendToSelectedKeys(true, c.Text, *ANames) : AItems.AppendToSelectedValues(true, c.Text, *ANames);
      else
        AKeys ? AItems.AppendToKeys(c.Text) : AItems.AppendToValues(c.Text);
      break;
    case TDOMTextChange::kInsert:
      if (ANames)
        AKeys ? AItems.InsertIntoSelectedKeys(true, c.Text, *ANames, c.Position)
              : AItems.InsertIntoSelectedValues(true, c.Text, *ANames, c.Position);
      else
        AKeys ? AItems.InsertIntoKeys(c.Text, c.Position) : AItems.InsertIntoValues(c.Text, c.Position);
      break;
    case TDOMTextChange::kCase:
      if (ANames)
        AKeys ? AItems.ChangeCaseOfSelectedKeys(true, c.Mode, *ANames)
              : AItems.ChangeCaseOfSelectedValues(true, c.Mode, *ANames);
      else
        AKeys ? AItems.ChangeCaseOfKeys(c.Mode) : AItems.ChangeCaseOfValues(c.Mode);
      break;
  }
  if (error != 0) {
    if (AError) *AError = error;
    return false;
  }
  return true;
}

}  // namespace

bool TDOMTextChange::Apply(std::string& AText, int32_t* AError) const {
  switch (Kind) {
    case kReplace: {
      int32_t error = 0;
      // A pattern runs with its own default modifiers.
      std::string result = SearchAndReplace(AText, Find, Replacement, CaseSensitive || RegEx, RegEx, Whole, true, &error);
      if (error != 0) {
        if (AError) *AError = error;
        return false;
      }
      AText.swap(result);
      return true;
    }
    case kTrim: AText = TrimSides(AText, Left, Right); return true;
    case kPrepend: AText.insert(0, Text); return true;
    case kAppend: AText += Text; return true;
    case kInsert: InsertAtCharacter(AText, Text, Position); return true;
    case kCase:
      if (!ChangeASCIICaseInPlace(AText, Mode)) AText = ChangeCase(AText, Mode);
      return true;
  }
  return true;
}

TStrArray ParseNameList(const std::string& AText) {
  TStrArray names;
  if (AText.empty()) return names;
  if (AText.find_first_of(",;") == std::string::npos) {
    names.push_back(AText);
    return names;
  }
  ExplodeAtChars(names, ByteSetOf(",;"), AText);
  return names;
}

int32_t TDOMNode::GetSelectionScope(TDOMSelector* ASelector, bool AHasNames, TConjunction AConjunction) const {
  if (!ASelector) return AHasNames ? 2 : 0;
  const bool match = ASelector->Matches(this);
  if (!AHasNames) return match ? 1 : 0;
  if (AConjunction == conjAND) return match ? 2 : 0;
  return match ? 1 : 2;
}

void TDOMNode::Edit(TDOMEditTarget ATarget, const TDOMTextChange& AChange, const std::string* ASelector,
                    const TStrArray* ANames, TConjunction AConjunction, bool ARecursive, int32_t* AError) {
  std::unique_ptr<TDOMSelector> selector;
  if (ASelector && !ASelector->empty()) selector = std::make_unique<TDOMSelector>(*ASelector);
  const auto apply = [&](TDOMNode* n, int32_t scope) {
    switch (ATarget) {
      case dtInnerText: return AChange.Apply(n->Children[0]->Text, AError);
      case dtTagNames: return AChange.Apply(n->TagName, AError);
      case dtAttributeNames:
      case dtAttributeValues:
        return ChangeAttributes(n->Attributes, ATarget == dtAttributeNames, AChange, scope == 2 ? ANames : nullptr,
                                AError);
    }
    return true;
  };
  // With a selector, the nodes to change and how are decided first, on the
  // tree as it stands: renaming a node must not change which of its
  // descendants match. Without one, a node's choice depends on nothing a
  // change can reach, and each is changed as the walk meets it (no list of
  // every node).
  std::vector<std::pair<TDOMNode*, int32_t>> chosen;
  bool go = true;
  const auto choose = [&](TDOMNode* n, int32_t scope) {
    if (selector)
      chosen.emplace_back(n, scope);
    else if (go)
      go = apply(n, scope);
  };
  Walk(this, ARecursive, [&](TDOMNode* n) {
    if (!go) return false;  // a stopped search ends the walk
    if (ATarget == dtInnerText) {
      const bool single = n->HasSingleTextChild();
      if (single && (!selector ? !ASelector : selector->Matches(n))) {
        choose(n, 1);
        return false;
      }
      return true;
    }
    if (ANames) {
      const int32_t scope = n->GetSelectionScope(selector.get(), !ANames->empty(), AConjunction);
      if (scope != 0) choose(n, scope);
    } else if (!ASelector || (selector && selector->Matches(n))) {
      choose(n, 1);
    }
    return true;
  });
  for (auto& [n, scope] : chosen)
    if (!apply(n, scope)) return;
}

void TDOMNode::TrimAttributeValuesBySelector(const std::string& ASelector, bool ALeft, bool ARight,
                                             bool ARecursive) {
  Edit(dtAttributeValues, TDOMTextChange::Trim(ALeft, ARight), &ASelector, nullptr, conjAND, ARecursive, nullptr);
}

void TDOMNode::TrimAttributeValue(const std::string& AName, bool ALeft, bool ARight, bool ARecursive) {
  Walk(this, ARecursive, [&](TDOMNode* n) {
    n->Attributes.TrimValue(AName, ALeft, ARight);
    return true;
  });
}

void TDOMNode::ClearAttributes(bool ARecursive) {
  Walk(this, ARecursive, [](TDOMNode* n) {
    n->Attributes.Items.clear();
    return true;
  });
}

void TDOMNode::ClearAttributesBySelector(const std::string& ASelector, bool ARecursive) {
  TDOMSelector selector(ASelector);
  TDOMNodeArray chosen;
  Walk(this, ARecursive, [&](TDOMNode* n) {
    if (selector.Matches(n)) chosen.push_back(n);
    return true;
  });
  for (TDOMNode* n : chosen) n->Attributes.Items.clear();
}

void TDOMNode::DeleteAttributes(bool ARecursive, const TStrArray& ANames) {
  if (ANames.empty()) return;
  Walk(this, ARecursive, [&](TDOMNode* n) {
    n->Attributes.DeleteKeys(ANames);
    return true;
  });
}

void TDOMNode::DeleteElementsBySelector(const std::string& ASelector) {
  // Matches are taken on the tree as it stands, not looking inside a match;
  // removing them afterwards gives what a removal during the walk gives,
  // as selectors look only at ancestors, earlier siblings and the node.
  TDOMSelector selector(ASelector);
  TDOMNodeArray chosen;
  Walk(this, true, [&](TDOMNode* n) {
    if (n != this && selector.Matches(n)) {
      chosen.push_back(n);
      return false;
    }
    return true;
  });
  for (size_t i = chosen.size(); i-- > 0;) chosen[i]->DeleteSelf(true);
}

void TDocDOM::TrimAttributeValuesByNames(const std::string& ANames, bool ALeft, bool ARight) {
  if (ANames.empty()) return;
  for (const std::string& name : ParseNameList(ANames))
    Document->TrimAttributeValue(TrimSides(name, true, true), ALeft, ARight, true);
}

void TDocDOM::DeleteEmptyElements(const std::string& ASelector, bool AWhiteSpace) {
  TDOMSelector selector(ASelector);
  auto emptyText = [&](const std::string& AText) { return AText.empty() || (AWhiteSpace && IsBlank(AText)); };
  // An element's inner mark-up is empty exactly when every remaining child
  // is a text node with an empty (or blank) text: an element child always
  // writes its tags.
  auto isEmpty = [&](const TDOMNode* n) {
    if (n->NodeType == dntText) return emptyText(n->Text);
    if (n->NodeType == dntVerbatim) return false;  // a comment or the like writes its mark-up
    std::string texts;
    for (const auto& c : n->Children) {
      if (c->NodeType != dntText) return false;
      texts += c->Text;
    }
    return emptyText(texts);
  };
  // Children from the last to the first, each before its parent.
  struct TFrame {
    TDOMNode* Node;
    size_t Next;  // children still to handle, counted from the end
  };
  std::vector<TFrame> stack{{Document, Document->Children.size()}};
  while (!stack.empty()) {
    if (stack.back().Next > 0) {
      const size_t i = --stack.back().Next;
      TDOMNode* child = stack.back().Node->Children[i].get();
      stack.push_back({child, child->Children.size()});
      continue;
    }
    TDOMNode* n = stack.back().Node;
    stack.pop_back();
    if (n == Document) break;
    if (isEmpty(n) && selector.Matches(n)) n->DeleteSelf(true);
  }
}
