#include "textengine/dom/KOBDocDOM.h"

#include <atomic>
#include <charconv>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/SafeFile.h"

namespace {

// ---- Small text helpers

bool IsTrimByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// Removes bytes 0 to 32 at both ends.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimByte(s[b])) ++b;
  while (e > b && IsTrimByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsASCII(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The lower-case form by the Unicode rules without a language. ASCII text
// takes a fast path: root lower-casing maps ASCII letters exactly so.
std::string Lower(std::string_view s) {
  if (IsASCII(s)) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
  }
  return UTF8LowerCase(s);
}

// Whether Lower(a) equals ALower (already lower-cased), without building
// Lower(a) when a is ASCII (tag names nearly always are).
bool LowerEquals(std::string_view a, std::string_view ALower) {
  if (IsASCII(a)) {
    if (a.size() != ALower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiLower(a[i]) != ALower[i]) return false;
    return true;
  }
  return UTF8LowerCase(a) == ALower;
}

// A signed 32-bit decimal integer with an optional sign, nothing else.
bool ParseInt32(std::string_view s, int32_t& AValue) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  AValue = v;
  return true;
}

// What a visitor of WalkDocumentOrder wants next.
enum class TWalk { Descend, Skip, Stop };

// Document order (a node, then each child with its subtree) without
// recursion. AVisit says whether the node's children are visited, or ends
// the walk.
template <typename F>
void WalkDocumentOrder(TDOMNode* AStart, F&& AVisit) {
  std::vector<TDOMNode*> stack{AStart};
  while (!stack.empty()) {
    TDOMNode* n = stack.back();
    stack.pop_back();
    const TWalk next = AVisit(n);
    if (next == TWalk::Stop) return;
    if (next == TWalk::Skip) continue;
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

// Appends the mark-up of ANode and its subtree, without recursion.
void WriteOuterHTML(const TDOMNode* ANode, std::string& AOut) {
  struct TFrame {
    const TDOMNode* Node;
    size_t Next;
  };
  std::vector<TFrame> stack;
  // Writes the opening part of a node; true when its children follow.
  auto open = [&AOut](const TDOMNode* n) -> bool {
    if (n->NodeType == dntText || n->NodeType == dntVerbatim) {
      AOut += n->Text;
      return false;
    }
    if (n->NodeType == dntRoot) return true;  // the root writes only its children
    const bool leaf = n->ClosingType != dncDefault && n->Children.empty();
    AOut += '<';
    AOut += n->TagName;
    if (n->Attributes.Count() > 0) {
      AOut += ' ';
      AOut += n->Attributes.ToAttributeText();
    }
    AOut += (leaf && n->ClosingType == dncSelfClosing) ? "/>" : ">";
    return !leaf;
  };
  auto close = [&AOut](const TDOMNode* n) {
    if (n->NodeType == dntRoot || n->ClosingType == dncNone) return;
    AOut += "</";
    AOut += n->TagName;
    AOut += '>';
  };
  if (!open(ANode)) return;
  stack.push_back({ANode, 0});
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      const TDOMNode* c = f.Node->Children[f.Next++].get();
      if (open(c)) stack.push_back({c, 0});  // f may dangle from here on
    } else {
      close(f.Node);
      stack.pop_back();
    }
  }
}

}  // namespace

// ===========================================================================
// Nodes
// ===========================================================================

int32_t AddNodeToArray(TDOMNodeArray& AArray, TDOMNode* ANode) {
  AArray.push_back(ANode);
  return static_cast<int32_t>(AArray.size() - 1);
}

TDOMNode::TDOMNode(TDOMNode* AParent, const std::string& ATagNameOrText, TDOMNodeType ANodeType,
                   const std::string& AAttributeText)
    : Parent(AParent), NodeType(ANodeType) {
  if (ANodeType == dntText || ANodeType == dntVerbatim)
    Text = ATagNameOrText;
  else
    TagName = ATagNameOrText;
  if (AAttributeText.empty()) return;
  Attributes.AddFromAttributeText(AAttributeText);
  bool haveID = false, haveClass = false;
  for (const auto& item : Attributes.Items) {
    if (!haveID && LowerEquals(item.Key, "id")) {
      ID = item.Value;
      haveID = true;
    } else if (!haveClass && LowerEquals(item.Key, "class")) {
      haveClass = true;
      TStrArray parts;
      Explode(parts, " ", item.Value);
      for (const auto& p : parts) {
        std::string_view t = TrimView(p);
        if (!t.empty()) Classes.Items.emplace_back(t);
      }
    }
    if (haveID && haveClass) break;
  }
}

TDOMNode::~TDOMNode() { FreeChildren(); }

// Frees the subtree through one list: each node hands its children over to
// the list before it goes, so it has none when its own destructor runs, and
// no destructor ever recurses.
void TDOMNode::FreeChildren() {
  TDOMChildList pending;
  pending.swap(Children);
  while (!pending.empty()) {
    std::unique_ptr<TDOMNode> n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->Children) pending.push_back(std::move(c));
    n->Children.clear();
  }  // n is freed here, childless
}

TDOMNode* TDOMNode::AddChild(const std::string& ATagNameOrText, TDOMNodeType ANodeType,
                             const std::string& AAttributeText) {
  auto child = std::make_unique<TDOMNode>(this, ATagNameOrText, ANodeType, AAttributeText);
  child->CaseSensitive = CaseSensitive;
  child->FPositionHint = static_cast<int32_t>(Children.size());
  Children.push_back(std::move(child));
  return Children.back().get();
}

void TDOMNode::DeleteChild(int32_t AIndex, bool AFree) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= Children.size()) return;
  std::unique_ptr<TDOMNode> child = std::move(Children[static_cast<size_t>(AIndex)]);
  Children.erase(Children.begin() + AIndex);
  for (size_t i = static_cast<size_t>(AIndex); i < Children.size(); ++i)
    Children[i]->FPositionHint = static_cast<int32_t>(i);
  if (AFree) return;  // freed with its subtree as `child` goes
  child->Parent = nullptr;
  child->FPositionHint = -1;
  child.release();  // the caller's from here on
}

void TDOMNode::DeleteSelf(bool AFree) {
  if (!Parent) return;
  const int32_t pos = GetPosition();
  Parent->DeleteChild(pos, AFree);
}

void TDOMNode::ClearChildren() { FreeChildren(); }

int32_t TDOMNode::GetPosition() const {
  if (!Parent) return -1;
  const TDOMChildList& c = Parent->Children;
  const int32_t n = static_cast<int32_t>(c.size());
  // The hint, or one before it (a sibling before this node was removed).
  for (int32_t h = FPositionHint; h >= FPositionHint - 1; --h)
    if (h >= 0 && h < n && c[static_cast<size_t>(h)].get() == this) {
      FPositionHint = h;
      return h;
    }
  for (int32_t i = 0; i < n; ++i)
    if (c[static_cast<size_t>(i)].get() == this) {
      FPositionHint = i;
      return i;
    }
  return -1;
}

void TDOMNode::SetID(const std::string& AValue) {
  if (AValue == ID) return;
  ID = AValue;
  Attributes.SetValueIgnoreCase("id", AValue);
}

void TDOMNode::SetCaseSensitive(bool AValue) {
  std::vector<TDOMNode*> stack{this};
  while (!stack.empty()) {
    TDOMNode* n = stack.back();
    stack.pop_back();
    if (n->CaseSensitive == AValue) continue;  // its subtree is left alone too
    n->CaseSensitive = AValue;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
}

std::string TDOMNode::GetAttribute(const std::string& AName) const {
  if (CaseSensitive) return Attributes.GetValue(AName, std::string());
  const std::string lower = Lower(AName);
  for (const auto& item : Attributes.Items)
    if (LowerEquals(item.Key, lower)) return item.Value;
  return std::string();
}

int32_t TDOMNode::GetAttributeInt(const std::string& AName, int32_t ADefault) const {
  int32_t v = 0;
  return ParseInt32(TrimView(GetAttribute(AName)), v) ? v : ADefault;
}

bool TDOMNode::HasClass(const std::string& AClassName) const {
  if (AClassName.empty()) return false;
  const std::string name = AClassName[0] == '.' ? AClassName.substr(1) : AClassName;
  return Classes.IndexOf(name, !CaseSensitive) >= 0;
}

bool TDOMNode::HasSingleTextChild() const {
  return Children.size() == 1 && Children[0]->NodeType == dntText;
}

TDOMNode* TDOMNode::FindAncestorByTagName(const std::string& ATagName) const {
  for (TDOMNode* n = Parent; n; n = n->Parent)
    if (n->TagName == ATagName) return n;
  return nullptr;
}

TDOMNode* TDOMNode::GetPreviousSibling(bool ASkipText) const {
  const int32_t pos = GetPosition();
  if (pos <= 0) return nullptr;
  for (size_t i = static_cast<size_t>(pos); i-- > 0;) {
    TDOMNode* s = Parent->Children[i].get();
    if (!ASkipText || (s->NodeType != dntText && s->NodeType != dntVerbatim)) return s;
  }
  return nullptr;
}

// ---- Serializer

std::string TDOMNode::GetOuterHTML() const {
  std::string out;
  WriteOuterHTML(this, out);
  return out;
}

std::string TDOMNode::GetInnerHTML() const {
  if (NodeType == dntText || NodeType == dntVerbatim) return Text;
  std::string out;
  for (const auto& c : Children) WriteOuterHTML(c.get(), out);
  return out;
}

// Joining the non-empty inner texts of the children level by level gives
// the same as joining the non-empty texts of all text nodes in document
// order, which needs no recursion.
std::string TDOMNode::GetInnerText(const std::string& ASeparator) const {
  std::string out;
  bool any = false;
  WalkDocumentOrder(const_cast<TDOMNode*>(this), [&](TDOMNode* n) {
    if (n->NodeType == dntText && !n->Text.empty()) {
      if (any) out += ASeparator;
      out += n->Text;
      any = true;
    }
    return TWalk::Descend;
  });
  return out;
}

// ---- Selector entry points of a node

bool TDOMNode::MatchesSelector(const std::string& ASelector) const {
  return TDOMSelector(ASelector).Matches(this);
}

bool TDOMNode::ParentMatches(const std::string& ASelector) const {
  return TDOMSelector(ASelector).ParentMatches(this);
}

bool TDOMNode::AncestorMatches(const std::string& ASelector) const {
  return TDOMSelector(ASelector).AncestorMatches(this);
}

bool TDOMNode::PreviousElementMatches(const std::string& ASelector) const {
  return TDOMSelector(ASelector).PreviousElementMatches(this);
}

bool TDOMNode::PrecedingSiblingMatches(const std::string& ASelector) const {
  return TDOMSelector(ASelector).PrecedingSiblingMatches(this);
}

// ===========================================================================
// Selectors
// ===========================================================================

// One step of a selector, as the matching rules choose it from the text
// alone; the node decides only the tests inside.
struct TDOMSelector::TPart {
  enum TKind {
    kNever,     // matches nothing
    kAll,       // "*"
    kList,      // "a, b": Parts
    kComb,      // Left Comb Right
    kAttr,      // [Name Op Value], after Left when Left >= 0
    kTagClass,  // Text (tag), Lower, Class
    kID,        // Text "#id", Lower
    kClass,     // Text ".class"
    kEmpty,     // ":empty"
    kTag        // Text, Lower
  };
  TKind Kind = kNever;
  std::vector<int32_t> Parts;
  char Op = 0;  // kComb: ' ', '>', '+', '~'; kAttr: '~', '*', '=', '?' (presence)
  int32_t Left = -1;
  int32_t Right = -1;
  int32_t Memo = -1;
  std::string Name, Value, Text, Lower, Class;
};

namespace {

// A key no selector had before (never 0, which no node's answers carry).
uint64_t NewSelectorKey() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

constexpr int32_t kNodeMemos = 32;

}  // namespace

TDOMSelector::TDOMSelector(std::string_view ASelector) : FKey(NewSelectorKey()) {
  FRoot = Compile(ASelector, 0);
}

TDOMSelector::~TDOMSelector() = default;

int32_t TDOMSelector::AddPart(TPart&& APart) {
  FParts.push_back(std::move(APart));
  return static_cast<int32_t>(FParts.size() - 1);
}

namespace {

// A blank, ">", "+" or "~"; a "~" directly followed by "=" belongs to an
// attribute test.
bool IsCombinatorAt(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == ' ' || c == '>' || c == '+') return true;
  return c == '~' && !(i + 1 < s.size() && s[i + 1] == '=');
}

}  // namespace

int32_t TDOMSelector::Compile(std::string_view s, int ADepth) {
  TPart part;
  if (s.empty() || ADepth > kMaxSelectorDepth) return AddPart(std::move(part));
  if (s == "*") {
    part.Kind = TPart::kAll;
    return AddPart(std::move(part));
  }

  // List.
  if (s.find(',') != std::string_view::npos) {
    TStrArray items;
    Explode(items, ",", s);
    std::vector<int32_t> parts;
    for (const auto& p : items) parts.push_back(Compile(TrimView(p), ADepth + 1));
    part.Kind = TPart::kList;
    part.Parts = std::move(parts);
    return AddPart(std::move(part));
  }

  // Combinator: the last run of combinator characters splits the selector.
  size_t r = s.size();
  for (size_t i = s.size(); i-- > 0;)
    if (IsCombinatorAt(s, i)) {
      r = i;
      break;
    }
  if (r < s.size()) {
    size_t p = r;
    while (p > 0 && IsCombinatorAt(s, p - 1)) --p;
    // p is now the index of the first byte of the run; nothing before it
    // means the selector starts with combinators. An empty right side (the
    // selector ends with one) never matches either.
    if (p == 0 || r + 1 == s.size()) return AddPart(std::move(part));
    const std::string_view comb = TrimView(s.substr(p, r + 1 - p));
    char op;
    if (comb.empty())
      op = ' ';
    else if (comb == ">" || comb == "+" || comb == "~")
      op = comb[0];
    else
      return AddPart(std::move(part));
    const int32_t right = Compile(s.substr(r + 1), ADepth + 1);
    const int32_t left = Compile(s.substr(0, p), ADepth + 1);
    part.Kind = TPart::kComb;
    part.Op = op;
    part.Left = left;
    part.Right = right;
    if (op == ' ' || op == '~') {
      part.Memo = static_cast<int32_t>(FMemos.size());
      FMemos.emplace_back();
    }
    return AddPart(std::move(part));
  }

  // Attribute test.
  const size_t bracket = s.find('[');
  if (bracket != std::string_view::npos && s.back() == ']') {
    std::string_view test;
    if (bracket == 0) {
      test = s.substr(1, s.size() - 2);
    } else {
      part.Left = Compile(s.substr(0, bracket), ADepth + 1);
      test = s.substr(bracket + 1, s.size() - bracket - 2);
    }
    part.Kind = TPart::kAttr;
    size_t at;
    if ((at = test.find("~=")) != std::string_view::npos) {
      part.Op = '~';
      part.Name = TrimView(test.substr(0, at));
      part.Value = test.substr(at + 2);
    } else if ((at = test.find("*=")) != std::string_view::npos) {
      part.Op = '*';
      part.Name = TrimView(test.substr(0, at));
      part.Value = test.substr(at + 2);
    } else if ((at = test.find('=')) != std::string_view::npos) {
      part.Op = '=';
      part.Name = TrimView(test.substr(0, at));
      part.Value = test.substr(at + 1);
    } else {
      part.Op = '?';
      part.Name = test;
    }
    return AddPart(std::move(part));
  }

  // Tag and class.
  const size_t dot = s.find('.');
  if (dot != std::string_view::npos && dot >= 1) {
    part.Kind = TPart::kTagClass;
    part.Text = TrimView(s.substr(0, dot));
    part.Lower = Lower(part.Text);
    part.Class = TrimView(s.substr(dot + 1));
    return AddPart(std::move(part));
  }

  // A pseudo-class after a name: only the name is tested.
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos && colon >= 2)
    return Compile(TrimView(s.substr(0, colon)), ADepth + 1);

  switch (s[0]) {
    case '#':
      part.Kind = TPart::kID;
      part.Text = s;
      part.Lower = Lower(s);
      break;
    case '.':
      part.Kind = TPart::kClass;
      part.Text = s;
      break;
    case ':':
      if (s == ":empty") part.Kind = TPart::kEmpty;
      break;
    default:
      part.Kind = TPart::kTag;
      part.Text = s;
      part.Lower = Lower(s);
      break;
  }
  return AddPart(std::move(part));
}

namespace {

bool TagEquals(const TDOMNode* ANode, const std::string& ATag, const std::string& ALower) {
  return ANode->CaseSensitive ? ANode->TagName == ATag : LowerEquals(ANode->TagName, ALower);
}

}  // namespace

bool TDOMSelector::Match(int32_t AIndex, const TDOMNode* n) {
  // Parts are only read here; Match may add memo entries but never parts,
  // so the reference stays valid across the nested calls.
  const TPart& p = FParts[static_cast<size_t>(AIndex)];
  switch (p.Kind) {
    case TPart::kNever:
      return false;
    case TPart::kAll:
      return true;
    case TPart::kList:
      for (int32_t i : p.Parts)
        if (Match(i, n)) return true;
      return false;
    case TPart::kComb:
      if (!Match(p.Right, n)) return false;
      switch (p.Op) {
        case ' ':
          return AncestorMemo(p.Left, p.Memo, n);
        case '>':
          return n->Parent && Match(p.Left, n->Parent);
        case '+': {
          const TDOMNode* prev = n->GetPreviousSibling(true);
          return prev && Match(p.Left, prev);
        }
        default:
          return SiblingMemo(p.Left, p.Memo, n);
      }
    case TPart::kAttr: {
      if (p.Left >= 0 && !Match(p.Left, n)) return false;
      switch (p.Op) {
        case '~': {
          std::string hay = " " + n->Attributes.GetValue(p.Name, std::string()) + " ";
          for (char& c : hay)
            if (c == ':' || c == ';') c = ' ';
          return hay.find(" " + p.Value + " ") != std::string::npos;
        }
        case '*': {
          if (p.Value.empty()) return false;
          std::string v;
          return n->Attributes.TryGetValue(p.Name, v) && v.find(p.Value) != std::string::npos;
        }
        case '=':
          return n->Attributes.ContainsKeyValue(p.Name, p.Value);
        default:
          return n->Attributes.ContainsKey(p.Name);
      }
    }
    case TPart::kTagClass:
      return TagEquals(n, p.Text, p.Lower) && n->HasClass(p.Class);
    case TPart::kID:
      if (n->CaseSensitive) return p.Text == "#" + n->ID;
      return p.Lower == "#" + Lower(n->ID);
    case TPart::kClass:
      return n->HasClass(p.Text);
    case TPart::kEmpty:
      return n->IsEmpty();
    case TPart::kTag:
      return TagEquals(n, p.Text, p.Lower);
  }
  return false;
}

// Whether a node along a chain (parents, or previous siblings) matches
// ALeft: C(n) = C(next) or next matches. Walks the chain only to the nearest
// node whose answer is known and fills the answers in on the way back, so a
// search over all nodes of a deep tree tests every node once.
bool TDOMSelector::ChainMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode,
                             const TDOMNode* (*ANext)(const TDOMNode*)) {
  const uint32_t bit = AMemo < kNodeMemos ? uint32_t{1} << AMemo : 0;
  auto known = [&](const TDOMNode* q, bool& AValue) {
    if (bit == 0) {
      const auto& memo = FMemos[static_cast<size_t>(AMemo)];
      const auto it = memo.find(q);
      if (it == memo.end()) return false;
      AValue = it->second;
      return true;
    }
    if (q->FMemoOwner != FKey || (q->FMemoKnown & bit) == 0) return false;
    AValue = (q->FMemoValue & bit) != 0;
    return true;
  };
  auto remember = [&](const TDOMNode* q, bool AValue) {
    if (bit == 0) {
      FMemos[static_cast<size_t>(AMemo)][q] = AValue;
      return;
    }
    if (q->FMemoOwner != FKey) {
      q->FMemoOwner = FKey;
      q->FMemoKnown = q->FMemoValue = 0;
    }
    q->FMemoKnown |= bit;
    q->FMemoValue = AValue ? (q->FMemoValue | bit) : (q->FMemoValue & ~bit);
  };
  std::vector<const TDOMNode*> path;
  bool value = false;
  for (const TDOMNode* q = ANode; q; q = ANext(q)) {
    if (known(q, value)) break;
    path.push_back(q);
  }
  for (size_t i = path.size(); i-- > 0;) {
    const TDOMNode* next = ANext(path[i]);
    value = next && (value || Match(ALeft, next));
    remember(path[i], value);
  }
  return value;
}

bool TDOMSelector::AncestorMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode) {
  return ChainMemo(ALeft, AMemo, ANode, [](const TDOMNode* n) -> const TDOMNode* { return n->Parent; });
}

bool TDOMSelector::SiblingMemo(int32_t ALeft, int32_t AMemo, const TDOMNode* ANode) {
  return ChainMemo(ALeft, AMemo, ANode,
                   [](const TDOMNode* n) -> const TDOMNode* { return n->GetPreviousSibling(false); });
}

bool TDOMSelector::Matches(const TDOMNode* ANode) { return ANode && Match(FRoot, ANode); }

void TDOMSelector::Forget() {
  FKey = NewSelectorKey();
  for (auto& m : FMemos) m.clear();
}

bool TDOMSelector::ParentMatches(const TDOMNode* ANode) {
  return ANode && ANode->Parent && Match(FRoot, ANode->Parent);
}

bool TDOMSelector::AncestorMatches(const TDOMNode* ANode) {
  if (!ANode) return false;
  for (const TDOMNode* q = ANode->Parent; q; q = q->Parent)
    if (Match(FRoot, q)) return true;
  return false;
}

bool TDOMSelector::PreviousElementMatches(const TDOMNode* ANode) {
  if (!ANode) return false;
  const TDOMNode* prev = ANode->GetPreviousSibling(true);
  return prev && Match(FRoot, prev);
}

bool TDOMSelector::PrecedingSiblingMatches(const TDOMNode* ANode) {
  if (!ANode || !ANode->Parent) return false;
  const int32_t pos = ANode->GetPosition();
  for (int32_t i = 0; i < pos; ++i)
    if (Match(FRoot, ANode->Parent->Children[static_cast<size_t>(i)].get())) return true;
  return false;
}

// ===========================================================================
// Documents
// ===========================================================================

TDocDOM::TDocDOM() : FRoot(std::make_unique<TDOMNode>(nullptr, std::string(), dntRoot)), Document(FRoot.get()) {}

TDocDOM::~TDocDOM() = default;

void TDocDOM::Clear() {
  Document->ClearChildren();
  Prolog.clear();
}

void TDocDOM::SetCaseSensitive(bool AValue) {
  if (AValue == CaseSensitive) return;
  CaseSensitive = AValue;
  Document->SetCaseSensitive(AValue);
}

namespace {

// Counts of the open elements per tag name, so that an end tag learns in
// O(1) whether an ancestor of that name is open.
struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using TOpenCounts = std::unordered_map<std::string, int32_t, TNameHash, std::equal_to<>>;

void CountOpen(TOpenCounts& ACounts, const std::string& AName, int32_t ADelta) {
  auto it = ACounts.find(std::string_view(AName));
  if (it == ACounts.end())
    ACounts.emplace(AName, ADelta);
  else
    it->second += ADelta;
}

int32_t OpenCount(const TOpenCounts& ACounts, std::string_view AName) {
  auto it = ACounts.find(AName);
  return it == ACounts.end() ? 0 : it->second;
}

// What a "<" starts, and the byte after its end.
struct TMarkup {
  enum TKind { kText, kVerbatim, kTag } Kind = kText;
  size_t Start = 0;    // the "<"
  size_t NameEnd = 0;  // kTag: the byte after the tag text ("/" of an end tag included)
  size_t End = 0;      // kText: where the scan goes on; else the byte after the ">"
  // It runs to the end of the text for want of its end.
  bool Unterminated = false;
};

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool StartsWithNoCase(std::string_view s, size_t AAt, std::string_view APrefix) {
  return AAt <= s.size() && AsciiSameTextIgnoreCase(s.substr(AAt, APrefix.size()), APrefix);
}

// Reads one construct at a "<". Searches that found nothing are remembered,
// so that damaged input (say, thousands of unclosed quotes) costs one pass
// and not one pass per "<".
class TMarkupScanner {
 public:
  explicit TMarkupScanner(std::string_view AText) : s(AText) {}

  TMarkup At(size_t lt) {
    FUnterminated = false;
    TMarkup m = Read(lt);
    m.Unterminated = m.Unterminated || FUnterminated;
    return m;
  }

 private:
  TMarkup Read(size_t lt) {
    TMarkup m;
    m.Start = lt;
    m.End = lt + 1;
    const size_t n = s.size();
    if (lt + 1 >= n) return m;
    const char next = s[lt + 1];
    if (next == '!') {
      m.Kind = TMarkup::kVerbatim;
      if (s.compare(lt, 4, "<!--") == 0)
        m.End = After(Find("-->", lt + 4), 3);
      else if (s.compare(lt, 9, "<![CDATA[") == 0)
        m.End = After(Find("]]>", lt + 9), 3);
      else if (StartsWithNoCase(s, lt, "<!DOCTYPE"))
        m.End = DoctypeEnd(lt + 9);
      else
        m.End = After(FindByte('>', lt + 2), 1);
      return m;
    }
    if (next == '?') {
      m.Kind = TMarkup::kVerbatim;
      m.End = After(Find("?>", lt + 2), 2);
      return m;
    }
    if (next != '/' && !IsNameStart(next)) return m;
    return Tag(m);
  }

  std::string_view s;
  // From these positions on there is no such byte (npos: not known yet).
  size_t FNoQuote[2] = {std::string_view::npos, std::string_view::npos};
  size_t FNoGt = std::string_view::npos;
  size_t FNoFind[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};

  size_t After(size_t AFound, size_t ALength) {
    if (AFound != std::string_view::npos) return AFound + ALength;
    FUnterminated = true;
    return s.size();
  }
  bool FUnterminated = false;

  // The byte searches of a tag: '"', '\'' and '>'.
  size_t FindByte(char c, size_t AFrom) {
    size_t& none = c == '>' ? FNoGt : FNoQuote[c == '"' ? 0 : 1];
    if (none != std::string_view::npos && AFrom >= none) return std::string_view::npos;
    const size_t r = s.find(c, AFrom);
    if (r == std::string_view::npos && (none == std::string_view::npos || AFrom < none)) none = AFrom;
    return r;
  }

  // The ends of comments, CDATA sections and instructions.
  size_t Find(std::string_view AEnd, size_t AFrom) {
    size_t& none = FNoFind[AEnd == "-->" ? 0 : AEnd == "]]>" ? 1 : 2];
    if (AFrom > s.size() || (none != std::string_view::npos && AFrom >= none)) return std::string_view::npos;
    const size_t r = s.find(AEnd, AFrom);
    if (r == std::string_view::npos && (none == std::string_view::npos || AFrom < none)) none = AFrom;
    return r;
  }

  // The byte after the ">" of a DOCTYPE: quoted texts, and an internal
  // subset in "[" ... "]" with its own quotes and comments, may hold ">".
  size_t DoctypeEnd(size_t AFrom) {
    const size_t n = s.size();
    bool subset = false;
    size_t i = AFrom;
    while (i < n) {
      const char c = s[i];
      if (c == '"' || c == '\'') {
        i = After(FindByte(c, i + 1), 1);
      } else if (subset && s.compare(i, 4, "<!--") == 0) {
        i = After(Find("-->", i + 4), 3);
      } else if (c == '[') {
        subset = true;
        ++i;
      } else if (c == ']') {
        subset = false;
        ++i;
      } else if (c == '>' && !subset) {
        return i + 1;
      } else {
        ++i;
      }
    }
    FUnterminated = true;
    return n;
  }

  // A start, end or empty-element tag. Its name ends at a blank, tab, line
  // break or ">"; the attributes are read as AddFromAttributeText reads
  // them, so that a quoted value may hold ">" and "<". A "<" outside quotes
  // leaves the tag unfinished: it is text up to that "<". So is the rest of
  // the text after a tag that the text's end (or a quote that never closes)
  // leaves unfinished.
  TMarkup Tag(TMarkup m) {
    const size_t n = s.size();
    size_t j = m.Start + 1;
    if (s[j] == '/') ++j;
    while (j < n && !IsTagBlank(s[j]) && s[j] != '>' && s[j] != '<') ++j;
    m.NameEnd = j;
    for (;;) {
      while (j < n && IsAttrByteBlank(s[j])) ++j;
      if (j >= n) {
        m.End = n;
        m.Unterminated = true;
        return m;
      }
      if (s[j] == '<') {
        m.End = j;
        return m;
      }
      if (s[j] == '>') break;
      ++j;  // the first byte always belongs to the name
      while (j < n && !IsAttrByteBlank(s[j]) && s[j] != '=' && s[j] != '>' && s[j] != '<') ++j;
      size_t k = j;
      while (k < n && IsAttrByteBlank(s[k])) ++k;
      if (k >= n || s[k] != '=') continue;
      ++k;
      while (k < n && IsAttrByteBlank(s[k])) ++k;
      if (k < n && (s[k] == '"' || s[k] == '\'')) {
        const size_t close = FindByte(s[k], k + 1);
        if (close == std::string_view::npos) {
          m.End = n;
          m.Unterminated = true;
          return m;
        }
        j = close + 1;
      } else {
        while (k < n && !IsAttrByteBlank(s[k]) && s[k] != '>' && s[k] != '<') ++k;
        j = k;
      }
    }
    m.Kind = TMarkup::kTag;
    m.End = j + 1;
    return m;
  }

  static bool IsAttrByteBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
};

// The inner HTML of a found node, trimmed on request; ADefault when none.
std::string InnerHTMLOr(const TDOMNode* ANode, bool ATrim, const std::string& ADefault) {
  if (!ANode) return ADefault;
  std::string html = ANode->GetInnerHTML();
  return ATrim ? std::string(TrimView(html)) : html;
}

}  // namespace

bool TDocDOM::LoadFromText(const std::string& AText) {
  Document->ClearChildren();
  const std::string_view s(AText);
  const size_t n = s.size();
  TMarkupScanner scan(s);

  // Where the last "<" read as text stopped for another "<". An end tag
  // there that closes nothing is kept as text: dropped, it would join that
  // "<" to the bytes after it, which may read as mark-up the next time.
  size_t textStoppedAt = std::string_view::npos;

  size_t start = 0;
  if (s.find("<!") != std::string_view::npos || s.find("<?") != std::string_view::npos) {
    // The prolog runs up to the first tag; declarations, comments and
    // instructions before it belong to it whatever they hold. A text with
    // no tag is all prolog, so that it is written back as it stands.
    start = n;
    for (size_t i = s.find('<'); i < n; i = s.find('<', i)) {
      const TMarkup m = scan.At(i);
      if (m.Kind == TMarkup::kTag) {
        start = i;
        break;
      }
      if (m.Kind == TMarkup::kText) textStoppedAt = m.End;
      i = m.End;
    }
    Prolog.assign(s.substr(0, start));
  }

  TDOMNode* current = Document;
  TOpenCounts open;
  size_t textStart = std::string_view::npos;
  auto endText = [&](size_t AEnd) {
    if (textStart == std::string_view::npos) return;
    current->AddChild(std::string(s.substr(textStart, AEnd - textStart)), dntText);
    textStart = std::string_view::npos;
  };

  auto closesCurrent = [&](std::string_view AName) { return current != Document && current->TagName == AName; };
  auto closesAncestor = [&](std::string_view AName) { return !AName.empty() && OpenCount(open, AName) > 0; };

  auto takeTag = [&](const TMarkup& m) {
    const std::string_view tag = s.substr(m.Start + 1, m.NameEnd - m.Start - 1);
    const size_t gt = m.End - 1;
    std::string attrs;
    if (m.NameEnd < gt) {
      std::string_view a = s.substr(m.NameEnd, gt - m.NameEnd);
      while (!a.empty() && a.back() == '/') a.remove_suffix(1);
      attrs = TrimView(a);
    }
    if (tag[0] == '/') {
      const std::string_view name = tag.substr(1);
      if (closesCurrent(name)) {
        CountOpen(open, current->TagName, -1);
        current = current->Parent;
      } else if (closesAncestor(name)) {
        // Heal: every element between here and the open one of that name
        // was left without an end tag.
        TDOMNode* q = current;
        while (q->TagName != name) {
          q->ClosingType = dncNone;
          CountOpen(open, q->TagName, -1);
          q = q->Parent;
        }
        CountOpen(open, q->TagName, -1);
        current = q->Parent;
      }
      // An end tag without an open element of its name is dropped.
      if (!current) current = Document;
      return;
    }
    const bool empty = s[gt - 1] == '/';
    TDOMNode* node;
    if (empty) {
      std::string name;
      for (char c : tag)
        if (c != '/') name += c;
      node = current->AddChild(name, dntNode, attrs);
      node->ClosingType = dncSelfClosing;
    } else {
      node = current->AddChild(std::string(tag), dntNode, attrs);
    }
    // Nothing written just before the ">" may end in "/": "<br / >" and
    // "<a b/ >" would be written "<br />" and "<a b/>", which read back as
    // empty-element tags. Those "/" are dropped, as browsers ignore them.
    auto& items = node->Attributes.Items;
    while (!items.empty() && items.back().Bare && items.back().Value.empty() && !items.back().Key.empty() &&
           items.back().Key.back() == '/') {
      std::string& key = items.back().Key;
      while (!key.empty() && key.back() == '/') key.pop_back();
      if (key.empty()) items.pop_back();
    }
    if (items.empty())
      while (node->TagName.size() > 1 && node->TagName.back() == '/') node->TagName.pop_back();
    if (!empty) {
      current = node;
      CountOpen(open, current->TagName, 1);
    }
  };

  size_t i = start;
  while (i < n) {
    const size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      if (textStart == std::string_view::npos) textStart = i;
      break;
    }
    if (lt > i && textStart == std::string_view::npos) textStart = i;
    const TMarkup m = scan.At(lt);
    switch (m.Kind) {
      case TMarkup::kText:
        // A "<" that starts nothing, or a tag left unfinished, is text.
        if (textStart == std::string_view::npos) textStart = lt;
        textStoppedAt = m.End;
        break;
      case TMarkup::kVerbatim:
        endText(lt);
        current->AddChild(std::string(s.substr(lt, m.End - lt)), dntVerbatim);
        break;
      case TMarkup::kTag:
        if (lt == textStoppedAt && s[lt + 1] == '/') {
          const std::string_view name = s.substr(lt + 2, m.NameEnd - lt - 2);
          if (!closesCurrent(name) && !closesAncestor(name)) {
            if (textStart == std::string_view::npos) textStart = lt;
            break;
          }
        }
        endText(lt);
        takeTag(m);
        break;
    }
    i = m.End;
    if (m.Unterminated) {
      // The rest of the text is this one node: end tags of the elements
      // still open would be written into it and read back as its content.
      for (TDOMNode* q = current; q != Document; q = q->Parent) q->ClosingType = dncNone;
    }
  }
  endText(n);
  return true;
}

bool TDocDOM::LoadFromFile(const std::string& AFileName) {
  Document->ClearChildren();
  // Looked at as the load reaches it, under the link rule.
  const TLinkRuleLook look = LookUnderLinkRule(AFileName);
  if (look.Found() && S_ISREG(look.St.st_mode) && look.St.st_size > (MaxFileSize < 0 ? 0 : MaxFileSize)) return false;
  std::string text;
  try {
    text = LoadTextFromFileAutoDetect(AFileName);
  } catch (const ETextFileError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return LoadFromText(text);
}

std::string TDocDOM::GetText() const {
  std::string out = Prolog;
  WriteOuterHTML(Document, out);
  return out;
}

TDOMNode* TDocDOM::FindElementByTagName(const std::string& ATagName) const {
  TDOMNode* found = nullptr;
  WalkDocumentOrder(Document, [&](TDOMNode* n) {
    if (n->TagName != ATagName) return TWalk::Descend;
    found = n;
    return TWalk::Stop;
  });
  return found;
}

void TDocDOM::GetElementsByTagName(const std::string& ATagName, bool ANested,
                                   TDOMNodeArray& ANodes) const {
  ANodes.clear();
  WalkDocumentOrder(Document, [&](TDOMNode* n) {
    if (n->TagName != ATagName) return TWalk::Descend;
    AddNodeToArray(ANodes, n);
    return ANested ? TWalk::Descend : TWalk::Skip;
  });
}

TDOMNode* TDocDOM::FindLastBySelector(const std::string& ASelector) const {
  TDOMSelector selector(ASelector);
  TDOMNode* found = nullptr;
  WalkDocumentOrder(Document, [&](TDOMNode* n) {
    if (!selector.Matches(n)) return TWalk::Descend;
    found = n;
    return TWalk::Skip;
  });
  return found;
}

std::string TDocDOM::GetInnerHTMLByTagName(const std::string& ATagName, bool ATrim,
                                           const std::string& ADefault) const {
  return InnerHTMLOr(FindElementByTagName(ATagName), ATrim, ADefault);
}

int32_t TDocDOM::GetIntByTagName(const std::string& ATagName, int32_t ADefault) const {
  int32_t v = 0;
  return ParseInt32(GetInnerHTMLByTagName(ATagName, true, " "), v) ? v : ADefault;
}

std::string TDocDOM::GetInnerHTMLBySelector(const std::string& ASelector, bool ATrim,
                                            const std::string& ADefault) const {
  return InnerHTMLOr(FindLastBySelector(ASelector), ATrim, ADefault);
}

std::string TDocDOM::GetAttributeBySelector(const std::string& ASelector,
                                            const std::string& AAttributeName, bool ATrim,
                                            const std::string& ADefault) const {
  const TDOMNode* n = FindLastBySelector(ASelector);
  if (!n) return ADefault;
  std::string v = n->Attributes.GetValue(AAttributeName, ADefault);
  return ATrim ? std::string(TrimView(v)) : v;
}
