// Member definitions of TRegExprEngine; included only by the units that
// instantiate it (KOBRegExprA.cpp, KOBRegExprW.cpp).
#pragma once

#include "foundation/regex/KOBRegExprEngine.h"

namespace regex_detail {

// Flags each part of the expression (atom, quantified atom, alternative) reports to its caller.
inline constexpr int kHasWidth = 1;  // cannot match the empty string
inline constexpr int kSimple = 2;    // matches exactly one character (or one copy of a group)
inline constexpr int kSpStart = 4;   // starts with a repetition

// Tags of the backtrack stack: below 100 the undo of one state slot (the tag
// is the slot), then the choices that can be taken back.
inline constexpr uint8_t kTagBranch = 100;      // node, pos: try this alternative next
inline constexpr uint8_t kTagRepGreedy = 101;   // node, start, k: try k repetitions next (and fewer)
inline constexpr uint8_t kTagRepLazy = 102;     // node, start, k: k repetitions were tried; try more
inline constexpr uint8_t kTagLoopExit = 103;    // node, pos: leave the greedy counted loop here
inline constexpr uint8_t kTagLoopMore = 104;    // node, pos: make one more pass of the lazy loop
// The two repetition choices over characters of varying width (whole UTF-8
// characters, surrogate pairs), which also keep where the k repetitions end.
inline constexpr uint8_t kTagRepGreedyU8 = 105;  // node, start, end, k
inline constexpr uint8_t kTagRepLazyU8 = 106;    // node, start, end, k
inline constexpr uint8_t kTagUndoFar = 127;     // slot number follows: undo of a slot from 100 up

// Nodes visited when the set of possible first characters is worked out
// for one branch; beyond that the set is "anything".
inline constexpr size_t kFirstSetVisitCap = 4096;
// Nodes visited for all first-character sets of one program together.
inline constexpr size_t kFirstSetTotalCap = 2000000;

inline bool IsBlankX(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool IsMeta(uint32_t c) {
  switch (c) {
    case '^': case '$': case '.': case '[': case '(': case ')': case '|':
    case '?': case '+': case '*': case '\\': case '{':
      return true;
    default:
      return false;
  }
}

inline int HexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// The character of a one-letter escape that stands for a control character,
// or the letter itself.
inline uint32_t EscapedChar(uint32_t e) {
  switch (e) {
    case 't': return 9;
    case 'n': return 10;
    case 'r': return 13;
    case 'f': return 12;
    case 'a': return 7;
    case 'e': return 27;
    default: return e;
  }
}

inline bool IsOneCharOp(uint8_t op) {
  switch (op) {
    case opExactly: case opExactlyCI: case opAnyChar: case opAnyOf: case opAnyBut:
    case opAnyOfCI: case opAnyButCI: case opDigit: case opNotDigit: case opWordChar:
    case opNotWordChar: case opSpaceChar: case opNotSpaceChar:
      return true;
    default:
      return false;
  }
}

// Least and most counts of a repetition node (greedy or lazy).
inline int64_t RepeatMin(const Node& n) {
  return (n.op == opStar || n.op == opStarLazy) ? 0 : (n.op == opPlus || n.op == opPlusLazy) ? 1 : n.a;
}
inline int64_t RepeatMax(const Node& n) {
  return (n.op == opBraces || n.op == opBracesLazy) ? n.b : kRegExprMaxRepeat;
}

// Letter of a modifier (either case) to its bit; 0 for any other character.
inline RegExprModifierBits ModifierLetterBit(uint32_t c) {
  switch (c) {
    case 'i': case 'I': return kRegExprModifierI;
    case 'r': case 'R': return kRegExprModifierR;
    case 's': case 'S': return kRegExprModifierS;
    case 'g': case 'G': return kRegExprModifierG;
    case 'm': case 'M': return kRegExprModifierM;
    case 'x': case 'X': return kRegExprModifierX;
    default: return 0;
  }
}

// Index of the first unit c in s[from, end), or -1.
inline int64_t FindUnit(const char* s, int64_t from, int64_t end, uint32_t c) {
  if (from >= end) return -1;
  const void* hit = std::memchr(s + from, int(c), size_t(end - from));
  return hit ? int64_t(static_cast<const char*>(hit) - s) : -1;
}

inline int64_t FindUnit(const char16_t* s, int64_t from, int64_t end, uint32_t c) {
  if constexpr (std::endian::native == std::endian::little) {
    // memchr for the low byte, then check that it starts a unit and that
    // the high byte fits: far faster than a loop over the units.
    const uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t(c >> 8);
    if (lo != 0) {
      const char* bytes = reinterpret_cast<const char*>(s);
      size_t i = size_t(from) * 2;
      const size_t n = size_t(end) * 2;
      while (i < n) {
        const void* hit = std::memchr(bytes + i, lo, n - i);
        if (!hit) return -1;
        const size_t j = size_t(static_cast<const char*>(hit) - bytes);
        if ((j & 1) == 0 && j + 1 < n && uint8_t(bytes[j + 1]) == hi) return int64_t(j / 2);
        i = j + 1;
      }
      return -1;
    }
  }
  int64_t p = from;
  if (c == 0) {
    // four units at a time: a 64-bit word holds a zero unit when this is non-zero
    constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
    for (; p + 4 <= end; p += 4) {
      uint64_t w;
      std::memcpy(&w, s + p, sizeof w);
      if ((w - kOnes) & ~w & kHighs) break;
    }
  }
  for (; p < end; ++p)
    if (s[p] == c) return p;
  return -1;
}

// Whether s[0, n) holds a high surrogate. In blocks without an early exit
// inside, so the compiler can vectorise the loop: it runs once per subject.
[[gnu::noinline]] inline bool HasHighSurrogate(const char16_t* s, int64_t n) {
  int64_t p = 0;
  for (; p + 64 <= n; p += 64) {
    unsigned hit = 0;
    for (int i = 0; i < 64; ++i) hit |= unsigned((s[p + i] & 0xFC00) == 0xD800);
    if (hit) return true;
  }
  for (; p < n; ++p)
    if ((s[p] & 0xFC00) == 0xD800) return true;
  return false;
}

// Equality by bytes (the library's char16_t comparison goes unit by unit).
template <class S>
bool SameText(const S& a, const S& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

}  // namespace regex_detail

// ===========================================================================
// Object, settings and errors
// ===========================================================================

template <class Traits>
TRegExprEngine<Traits>::TRegExprEngine() {
  const TDefaults& d = Defaults();
  modifiers_ = (d.ModifierI ? kRegExprModifierI : 0) | (d.ModifierR ? kRegExprModifierR : 0) |
               (d.ModifierS ? kRegExprModifierS : 0) | (d.ModifierG ? kRegExprModifierG : 0) |
               (d.ModifierM ? kRegExprModifierM : 0);
  SpaceClass = d.SpaceClass;
  WordClass = d.WordClass;
  LineBreakChars = d.LineBreakChars;
  CaseSwap = d.CaseSwap;
  const String& pair = d.LinePairedSeparator;
  if (pair.size() == 2 && pair[0] != pair[1]) {
    pairSet_ = true;
    pair1_ = Code(pair[0]);
    pair2_ = Code(pair[1]);
  }
  for (int i = 0; i < kRegExprSubExprCount; ++i) matchStart_[i] = matchEnd_[i] = -1;
}

template <class Traits>
void TRegExprEngine<Traits>::Error(int32_t AErrorID) {
  valid_ = false;
  errorMessage_ = Traits::ToUTF8(ErrorText(AErrorID));
  errorPos_ = compiling_ ? int32_t(std::min<size_t>(parsePos_, INT32_MAX)) : 0;
}

template <class Traits>
typename TRegExprEngine<Traits>::String TRegExprEngine<Traits>::ErrorText(int32_t AErrorID) {
  return Traits::FromUTF8(RegExprErrorTextUTF8(AErrorID, Language));
}

template <class Traits>
void TRegExprEngine<Traits>::SetPattern(const String& AExpression) {
  // The expression ends at its first NUL: nothing after it is ever read.
  String expr = AExpression;
  for (size_t i = 0; i < expr.size(); ++i) {
    if (Code(expr[i]) == 0) {
      expr.resize(i);
      break;
    }
  }
  if (compiled_ && expr == pattern_) return;
  compiled_ = false;
  pattern_ = std::move(expr);
  hasProgram_ = false;
  prog_.clear();
}

template <class Traits>
void TRegExprEngine<Traits>::SetModifierFlag(int32_t AIndex, bool AValue) {
  if (AIndex < 1 || AIndex > 6) {
    Error(kRegExprErrBadModifierIndex);
    return;
  }
  const RegExprModifierBits bit = RegExprModifierBits(1) << (AIndex - 1);
  if (AValue)
    modifiers_ |= bit;
  else
    modifiers_ &= ~bit;
}

template <class Traits>
bool TRegExprEngine<Traits>::GetModifierFlagImpl(int32_t AIndex) {
  if (AIndex < 1 || AIndex > 6) {
    Error(kRegExprErrBadModifierIndex);
    return false;
  }
  return (modifiers_ >> (AIndex - 1)) & 1;
}

template <class Traits>
bool TRegExprEngine<Traits>::ModifierLettersToBits(const String& AModifiers,
                                                   RegExprModifierBits& AModifierBits) {
  bool off = false;
  for (Char ch : AModifiers) {
    const uint32_t c = Code(ch);
    if (c == '-') {
      off = true;
      continue;
    }
    const RegExprModifierBits bit = regex_detail::ModifierLetterBit(c);
    if (bit == 0) return false;
    if (off)
      AModifierBits &= ~bit;
    else
      AModifierBits |= bit;
  }
  return true;
}

template <class Traits>
void TRegExprEngine<Traits>::SetLinePairedSeparator(const String& AValue) {
  if (AValue.empty()) {
    if (pairSet_) {
      pairSet_ = false;
      hasProgram_ = false;
      compiled_ = false;
    }
    return;
  }
  if (AValue.size() == 2 && AValue[0] != AValue[1]) {
    const uint32_t c1 = Code(AValue[0]), c2 = Code(AValue[1]);
    if (!pairSet_ || c1 != pair1_ || c2 != pair2_) {
      pairSet_ = true;
      pair1_ = c1;
      pair2_ = c2;
      hasProgram_ = false;
      compiled_ = false;
    }
    return;
  }
  Error(kRegExprErrBadLinePairedSeparator);
}

template <class Traits>
typename TRegExprEngine<Traits>::String TRegExprEngine<Traits>::LinePairedSeparator() const {
  String s;
  if (pairSet_) {
    s.push_back(Char(pair1_));
    s.push_back(Char(pair2_));
  }
  return s;
}

// ===========================================================================
// Compiler
// ===========================================================================

template <class Traits>
int32_t TRegExprEngine<Traits>::Emit(uint8_t op) {
  Node n;
  n.op = op;
  prog_.push_back(n);
  return int32_t(prog_.size() - 1);
}

// Puts a node in front of the atom that starts at `at`. Links are relative
// and nothing outside the atom points into it yet, so nothing needs fixing.
template <class Traits>
void TRegExprEngine<Traits>::InsertNode(uint8_t op, int32_t at) {
  Node n;
  n.op = op;
  prog_.insert(prog_.begin() + at, n);
}

// Links the last node of the chain that starts at p to val.
template <class Traits>
void TRegExprEngine<Traits>::Tail(int32_t p, int32_t val) {
  int32_t scan = p;
  for (;;) {
    const int32_t t = NextOf(scan);
    if (t < 0) break;
    scan = t;
  }
  prog_[scan].next = val - scan;
}

// Links the end of a branch's alternative to val.
template <class Traits>
void TRegExprEngine<Traits>::OpTail(int32_t p, int32_t val) {
  if (p < 0 || prog_[p].op != regex_detail::opBranch) return;
  Tail(p + 1, val);
}

template <class Traits>
void TRegExprEngine<Traits>::Compile() {
  using namespace regex_detail;
  hasProgram_ = false;
  compiled_ = false;
  setsValid_ = false;
  prog_.clear();
  lits_.clear();
  classes_.clear();
  guardCount_ = 0;
  startLiteral_ = 0;
  anchored_ = false;
  reqLitOffset_ = -1;
  reqLitLen_ = 0;
  if (pattern_.empty()) {
    Error(kRegExprErrNoExpression);
    return;
  }
  compileMods_ = modifiers_;
  programMods_ = modifiers_;
  parsePos_ = 0;
  groupCount_ = 1;
  compiling_ = true;
  int flags = 0;
  const int32_t r = ParseReg(false, flags);
  compiling_ = false;
  if (r < 0) {
    prog_.clear();
    lits_.clear();
    classes_.clear();
    return;
  }
  FinishProgram(flags);
  hasProgram_ = true;
  compiled_ = true;
}

template <class Traits>
bool TRegExprEngine<Traits>::MakeProgramReady() {
  if (hasProgram_ && programMods_ != modifiers_) hasProgram_ = false;
  if (!hasProgram_) Compile();
  return hasProgram_;
}

// The expression or a group: alternatives separated by "|".
template <class Traits>
int32_t TRegExprEngine<Traits>::ParseReg(bool paren, int& flags) {
  using namespace regex_detail;
  flags = kHasWidth;
  int32_t ret = -1;
  int parno = 0;
  const RegExprModifierBits savedMods = compileMods_;
  if (paren) {
    if (groupCount_ >= kRegExprSubExprCount) return Fail(kRegExprErrTooManyGroups);
    parno = groupCount_++;
    ret = Emit(uint8_t(opOpen + parno));
  }
  int bflags = 0;
  int32_t br = ParseBranch(bflags);
  if (br < 0) return -1;
  if (ret >= 0)
    Tail(ret, br);
  else
    ret = br;
  int32_t lastBr = br;
  if (!(bflags & kHasWidth)) flags &= ~kHasWidth;
  flags |= bflags & kSpStart;
  while (!AtPatEnd() && Cur() == '|') {
    ++parsePos_;
    br = ParseBranch(bflags);
    if (br < 0) return -1;
    Tail(lastBr, br);
    lastBr = br;
    if (!(bflags & kHasWidth)) flags &= ~kHasWidth;
    flags |= bflags & kSpStart;
  }
  const int32_t ender = Emit(uint8_t(paren ? opClose + parno : opEnd));
  Tail(lastBr, ender);
  for (int32_t b = ret; b >= 0 && b != ender; b = NextOf(b)) OpTail(b, ender);
  if (paren) {
    if (AtPatEnd() || Cur() != ')') return Fail(kRegExprErrUnmatchedOpen);
    ++parsePos_;
    compileMods_ = savedMods;
  } else if (!AtPatEnd()) {
    return Fail(Cur() == ')' ? kRegExprErrUnmatchedClose : kRegExprErrJunkOnEnd);
  }
  return ret;
}

// One alternative: a sequence of quantified atoms.
template <class Traits>
int32_t TRegExprEngine<Traits>::ParseBranch(int& flags) {
  using namespace regex_detail;
  flags = 0;
  const int32_t ret = Emit(opBranch);
  int32_t chain = -1;
  while (!AtPatEnd() && Cur() != '|' && Cur() != ')') {
    int pflags = 0;
    const int32_t latest = ParseQuantifiedAtom(pflags);
    if (latest < 0) return -1;
    flags |= pflags & kHasWidth;
    if (chain < 0)
      flags |= pflags & kSpStart;
    else
      Tail(chain, latest);
    chain = latest;
  }
  if (chain < 0) Emit(opNothing);
  return ret;
}

template <class Traits>
bool TRegExprEngine<Traits>::BracesAt(size_t p) const {
  // "{n}", "{n,}" or "{n,m}" with at least one digit for n
  const size_t n = pattern_.size();
  if (p >= n || PC(p) != '{') return false;
  size_t q = p + 1;
  const size_t d0 = q;
  while (q < n && PC(q) >= '0' && PC(q) <= '9') ++q;
  if (q == d0 || q >= n) return false;
  if (PC(q) == '}') return true;
  if (PC(q) != ',') return false;
  ++q;
  while (q < n && PC(q) >= '0' && PC(q) <= '9') ++q;
  return q < n && PC(q) == '}';
}

template <class Traits>
bool TRegExprEngine<Traits>::IsQuantifierAt(size_t p) const {
  if (p >= pattern_.size()) return false;
  const uint32_t c = PC(p);
  if (c == '*' || c == '+' || c == '?') return true;
  return c == '{' && BracesAt(p);
}

// True when the nodes [from, to) hold something that counts as having width
// but may consume nothing: a back reference (its group may have captured an
// empty text) or a literal NUL (it matches the end of the input).
template <class Traits>
bool TRegExprEngine<Traits>::MayConsumeNothing(int32_t from, int32_t to) const {
  using namespace regex_detail;
  for (int32_t i = from; i < to; ++i) {
    const Node& n = prog_[i];
    if (n.op == opBackRef || n.op == opBackRefCI) return true;
    if ((n.op == opExactly || n.op == opExactlyCI) && n.b == 1 && lits_[n.a] == 0) return true;
  }
  return false;
}

// An atom and the quantifier after it.
template <class Traits>
int32_t TRegExprEngine<Traits>::ParseQuantifiedAtom(int& flags) {
  using namespace regex_detail;
  int aflags = 0;
  const int32_t ret = ParseAtom(aflags);
  if (ret < 0) return -1;
  if (!IsQuantifierAt(parsePos_)) {
    flags = aflags;
    return ret;
  }
  const uint32_t op = Cur();
  if (!(aflags & kHasWidth) && op != '?') {
    // Not applied; the quantifier is read again as the next atom.
    Error(kRegExprErrOperandCouldBeEmpty);
    flags = aflags;
    return ret;
  }
  int64_t mn = 0, mx = 0;
  switch (op) {
    case '*':
      mn = 0;
      mx = kRegExprMaxRepeat;
      flags = kSpStart;
      ++parsePos_;
      break;
    case '+':
      mn = 1;
      mx = kRegExprMaxRepeat;
      flags = kHasWidth | kSpStart;
      ++parsePos_;
      break;
    case '?':
      mn = 0;
      mx = 1;
      flags = 0;
      ++parsePos_;
      break;
    default: {  // '{', checked by IsQuantifierAt
      ++parsePos_;
      auto readBound = [this]() -> int64_t {
        int64_t v = 0;
        int digits = 0;
        while (!AtPatEnd() && Cur() >= '0' && Cur() <= '9') {
          if (digits < 9) v = v * 10 + (Cur() - '0');
          ++digits;
          ++parsePos_;
        }
        if (digits > 8) {
          Error(kRegExprErrBracesTooBig);
          return 0;
        }
        return v;
      };
      mn = readBound();
      if (Cur() == ',') {
        ++parsePos_;
        mx = (Cur() >= '0' && Cur() <= '9') ? readBound() : kRegExprMaxRepeat;
      } else {
        mx = mn;
      }
      if (mn > mx) {
        // Not applied; reading goes on at the "}", which starts literal text.
        Error(kRegExprErrBracesMinAboveMax);
        flags = aflags;
        return ret;
      }
      ++parsePos_;  // '}'
      flags = (mn > 0 ? kHasWidth : 0) | (mx > 0 ? kSpStart : 0);
      break;
    }
  }
  bool lazy = false;
  if (!AtPatEnd() && Cur() == '?') {
    lazy = true;
    ++parsePos_;
  }
  if (!(compileMods_ & kRegExprModifierG)) lazy = true;

  if (op == '?' && !lazy) {
    // branch around the atom, and an empty alternative
    InsertNode(opBranch, ret);
    const int32_t b2 = Emit(opBranch);
    Tail(ret, b2);
    const int32_t nothing = Emit(opNothing);
    Tail(ret, nothing);
    OpTail(ret, nothing);
  } else if (aflags & kSimple) {
    uint8_t rop;
    if (op == '*')
      rop = lazy ? opStarLazy : opStar;
    else if (op == '+')
      rop = lazy ? opPlusLazy : opPlus;
    else
      rop = lazy ? opBracesLazy : opBraces;
    InsertNode(rop, ret);
    prog_[ret].a = int32_t(mn);
    prog_[ret].b = int32_t(mx);
  } else if (op == '*' && !lazy) {
    // B1: the atom, then back to B1; B2: nothing (leave the loop)
    const bool guard = MayConsumeNothing(ret, int32_t(prog_.size()));
    InsertNode(opBranch, ret);
    int32_t g = -1;
    if (guard) {
      InsertNode(opPassMark, ret + 1);
      g = kVarGuard + guardCount_++;
      prog_[ret + 1].next = 1;
      prog_[ret + 1].g = g;
    }
    const int32_t back = Emit(opBack);
    OpTail(ret, back);
    OpTail(ret, ret);
    const int32_t b2 = Emit(opBranch);
    Tail(ret, b2);
    const int32_t nothing = Emit(opNothing);
    Tail(ret, nothing);
    if (guard) {
      prog_[back].g = g;
      prog_[back].c = b2 - back;
    }
  } else if (op == '+' && !lazy) {
    // the atom, then B1: back to the atom; B2: nothing (leave the loop)
    const bool guard = MayConsumeNothing(ret, int32_t(prog_.size()));
    int32_t g = -1;
    if (guard) {
      InsertNode(opPassMark, ret);
      g = kVarGuard + guardCount_++;
      prog_[ret].next = 1;
      prog_[ret].g = g;
    }
    const int32_t b1 = Emit(opBranch);
    Tail(ret, b1);
    const int32_t back = Emit(opBack);
    Tail(back, ret);
    const int32_t b2 = Emit(opBranch);
    Tail(b1, b2);
    const int32_t nothing = Emit(opNothing);
    Tail(ret, nothing);
    prog_[b1].g = g;
  } else {
    // counted loop: entry, the atom, the loop node pointing back to the atom
    InsertNode(opLoopEntry, ret);
    const int32_t loop = Emit(lazy ? opLoopLazy : opLoop);
    prog_[loop].a = int32_t(mn);
    prog_[loop].b = int32_t(mx);
    prog_[loop].c = (ret + 1) - loop;
    Tail(ret, loop);
    Tail(ret + 1, loop);
  }
  if (IsQuantifierAt(parsePos_)) Error(kRegExprErrNestedQuantifier);
  return ret;
}

template <class Traits>
void TRegExprEngine<Traits>::AddSetFromString(CharSet& set, const String& s) const {
  for (Char ch : s) {
    const uint32_t c = Code(ch);
    if (c != 0) set.Add(c);
  }
  set.Normalize();
}

template <class Traits>
int32_t TRegExprEngine<Traits>::EmitLiteral(const std::vector<uint32_t>& chars) {
  using namespace regex_detail;
  const int32_t n = Emit((compileMods_ & kRegExprModifierI) ? opExactlyCI : opExactly);
  prog_[n].a = int32_t(lits_.size());
  prog_[n].b = int32_t(chars.size());
  lits_.insert(lits_.end(), chars.begin(), chars.end());
  return n;
}

// After "\x": two hexadecimal digits, or up to kHexBraceDigits between braces.
template <class Traits>
bool TRegExprEngine<Traits>::ParseHex(uint32_t& value) {
  using namespace regex_detail;
  value = 0;
  if (AtPatEnd()) return CompileError(kRegExprErrNoHexCode);
  if (Cur() == '{') {
    ++parsePos_;
    int digits = 0;
    for (;;) {
      if (AtPatEnd()) return CompileError(kRegExprErrNoHexCode);
      const uint32_t c = Cur();
      if (c == '}') {
        ++parsePos_;
        return true;
      }
      ++parsePos_;
      if (digits == Traits::kHexBraceDigits) {
        // The extra digit is dropped; what follows it is read as usual.
        Error(kRegExprErrHexCodeTooBig);
        return true;
      }
      int d = HexValue(c);
      if (d < 0) {
        Error(kRegExprErrBadHexDigit);
        d = 0;
      }
      value = value * 16 + uint32_t(d);
      ++digits;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (AtPatEnd()) return CompileError(kRegExprErrNoHexCode);
    int d = HexValue(Cur());
    ++parsePos_;
    if (d < 0) {
      Error(kRegExprErrBadHexDigit);
      d = 0;
    }
    value = value * 16 + uint32_t(d);
  }
  return true;
}

template <class Traits>
int32_t TRegExprEngine<Traits>::ParseAtom(int& flags) {
  using namespace regex_detail;
  flags = 0;
  if (AtPatEnd()) return Fail(kRegExprErrInternalUrp);
  const uint32_t c = Cur();
  const size_t n = pattern_.size();
  if ((compileMods_ & kRegExprModifierX) && (IsBlankX(c) || c == '#')) {
    while (!AtPatEnd()) {
      const uint32_t b = Cur();
      if (IsBlankX(b)) {
        ++parsePos_;
      } else if (b == '#') {
        while (!AtPatEnd() && Cur() != '\r' && Cur() != '\n') ++parsePos_;
        while (!AtPatEnd() && (Cur() == '\r' || Cur() == '\n')) ++parsePos_;
      } else {
        break;
      }
    }
    return Emit(opComment);
  }
  switch (c) {
    case '^':
      ++parsePos_;
      return Emit((compileMods_ & kRegExprModifierM) ? opLineStart : opInputStart);
    case '$':
      ++parsePos_;
      return Emit((compileMods_ & kRegExprModifierM) ? opLineEnd : opInputEnd);
    case '.':
      ++parsePos_;
      if (compileMods_ & kRegExprModifierS) {
        flags = kHasWidth | kSimple;
        return Emit(opAnyChar);
      }
      flags = kHasWidth;
      return Emit(opAnyExceptLineSep);
    case '[': {
      ++parsePos_;
      const int32_t r = ParseClass();
      if (r < 0) return -1;
      flags = kHasWidth | kSimple;
      return r;
    }
    case '(': {
      ++parsePos_;
      if (!AtPatEnd() && Cur() == '?') {
        size_t q = parsePos_ + 1;
        if (q < n && PC(q) == '#') {
          while (q < n && PC(q) != ')') ++q;
          if (q >= n) {
            parsePos_ = n;
            return Fail(kRegExprErrUnclosedComment);
          }
          parsePos_ = q + 1;
          return Emit(opComment);
        }
        bool off = false;
        for (; q < n && PC(q) != ')'; ++q) {
          const uint32_t m = PC(q);
          if (m == '-') {
            off = true;
            continue;
          }
          const RegExprModifierBits bit = ModifierLetterBit(m);
          if (bit == 0) {
            parsePos_ = q + 1;
            return Fail(kRegExprErrBadModifier);
          }
          if (off)
            compileMods_ &= ~bit;
          else
            compileMods_ |= bit;
        }
        if (q >= n) {
          parsePos_ = n;
          return Fail(kRegExprErrBadModifier);
        }
        parsePos_ = q + 1;
        return Emit(opComment);
      }
      int gflags = 0;
      const int32_t r = ParseReg(true, gflags);
      if (r < 0) return -1;
      flags = gflags & (kHasWidth | kSpStart);
      return r;
    }
    case '|':
    case ')':
      return Fail(kRegExprErrInternalUrp);
    case '?':
    case '+':
    case '*':
      ++parsePos_;
      return Fail(kRegExprErrQuantifierFollowsNothing);
    case '\\': {
      ++parsePos_;
      if (AtPatEnd()) return Fail(kRegExprErrTrailingBackslash);
      const uint32_t e = Cur();
      ++parsePos_;
      switch (e) {
        case 'b': return Emit(opWordBoundary);
        case 'B': return Emit(opNotWordBoundary);
        case 'A': return Emit(opInputStart);
        case 'Z': return Emit(opInputEnd);
        case 'd':
        case 'D':
          flags = kHasWidth | kSimple;
          return Emit(e == 'd' ? opDigit : opNotDigit);
        case 'w':
        case 'W':
        case 's':
        case 'S': {
          flags = kHasWidth | kSimple;
          const bool word = e == 'w' || e == 'W';
          const bool neg = e == 'W' || e == 'S';
          if constexpr (Traits::kWordSpaceAsClasses) {
            CharSet set;
            AddSetFromString(set, word ? WordClass : SpaceClass);
            const int32_t r = Emit(neg ? opAnyBut : opAnyOf);
            prog_[r].a = int32_t(classes_.size());
            classes_.push_back(std::move(set));
            return r;
          } else {
            return Emit(word ? (neg ? opNotWordChar : opWordChar) : (neg ? opNotSpaceChar : opSpaceChar));
          }
        }
        case 'x': {
          uint32_t v = 0;
          if (!ParseHex(v)) return -1;
          flags = kHasWidth | kSimple;
          return EmitLiteral({v});
        }
        default:
          if (e >= '1' && e <= '9') {
            flags = kHasWidth | kSimple;
            const int32_t r = Emit((compileMods_ & kRegExprModifierI) ? opBackRefCI : opBackRef);
            prog_[r].a = int32_t(e - '0');
            return r;
          }
          flags = kHasWidth | kSimple;
          return EmitLiteral({EscapedChar(e)});
      }
    }
    default: {
      // A literal run; a "{" that begins no quantifier is its first character.
      const bool x = compileMods_ & kRegExprModifierX;
      const size_t p = parsePos_;
      size_t q = p;
      if (PC(q) == '{') ++q;
      while (q < n && !IsMeta(PC(q)) && !(x && (IsBlankX(PC(q)) || PC(q) == '#'))) ++q;
      size_t len = q - p;
      if (len == 0) return Fail(kRegExprErrEmptyLiteral);
      // A quantifier after a run takes only its last character.
      if (len > 1 && IsQuantifierAt(q)) --len;
      std::vector<uint32_t> chars;
      chars.reserve(len);
      for (size_t i = 0; i < len; ++i) chars.push_back(PC(p + i));
      parsePos_ = p + len;
      flags = kHasWidth | (len == 1 ? kSimple : 0);
      return EmitLiteral(chars);
    }
  }
}

// After "[": the members up to the closing "]".
template <class Traits>
int32_t TRegExprEngine<Traits>::ParseClass() {
  using namespace regex_detail;
  const size_t n = pattern_.size();
  bool negated = false;
  if (!AtPatEnd() && Cur() == '^') {
    negated = true;
    ++parsePos_;
  }
  auto isSetEscape = [](uint32_t e) {
    return e == 'd' || e == 's' || e == 'w' || e == 'D' || e == 'S' || e == 'W';
  };
  // UTF-16: a surrogate pair at p is one member, its code point (the
  // matcher tests a pair of the text by its code point too); else 0.
  auto pairAt = [this, n](size_t p) -> uint32_t {
    if constexpr (sizeof(Char) == 2) {
      if (p + 1 < n && (PC(p) & 0xFC00) == 0xD800 && (PC(p + 1) & 0xFC00) == 0xDC00)
        return 0x10000 + ((PC(p) - 0xD800) << 10) + (PC(p + 1) - 0xDC00);
    }
    (void)p;
    return 0;
  };
  CharSet set;
  bool first = true;
  for (;;) {
    if (AtPatEnd()) return Fail(kRegExprErrUnmatchedClass);
    const uint32_t c = Cur();
    if (c == ']' && !first) {
      ++parsePos_;
      break;
    }
    first = false;
    uint32_t lo = c;
    if (c == '\\') {
      ++parsePos_;
      if (AtPatEnd()) return Fail(kRegExprErrTrailingBackslashInClass);
      const uint32_t e = Cur();
      ++parsePos_;
      if (e == 'd') {
        set.AddRange('0', '9');
        continue;
      }
      if (e == 'w' || e == 's') {
        AddSetFromString(set, e == 'w' ? WordClass : SpaceClass);
        continue;
      }
      if (e == 'x') {
        if (!ParseHex(lo)) return -1;
      } else if (const uint32_t cp = pairAt(parsePos_ - 1)) {
        lo = cp;
        ++parsePos_;
      } else {
        lo = EscapedChar(e);
      }
    } else if (const uint32_t cp = pairAt(parsePos_)) {
      lo = cp;
      parsePos_ += 2;
    } else {
      ++parsePos_;
    }
    // "x-y" when the "-" is neither last nor before "]" nor before a class escape
    const bool range = !AtPatEnd() && Cur() == '-' && parsePos_ + 1 < n && PC(parsePos_ + 1) != ']' &&
                       !(PC(parsePos_ + 1) == '\\' && parsePos_ + 2 < n && isSetEscape(PC(parsePos_ + 2)));
    if (!range) {
      set.Add(lo);
      continue;
    }
    ++parsePos_;  // '-'
    uint32_t hi = Cur();
    if (const uint32_t cp = pairAt(parsePos_)) {
      hi = cp;
      ++parsePos_;
    }
    ++parsePos_;
    if (hi == '\\') {
      if (AtPatEnd()) return Fail(kRegExprErrTrailingBackslashInClass);
      const uint32_t e = Cur();
      ++parsePos_;
      if (e == 'x') {
        if (!ParseHex(hi)) return -1;
      } else if (const uint32_t cp = pairAt(parsePos_ - 1)) {
        hi = cp;
        ++parsePos_;
      } else {
        hi = EscapedChar(e);
      }
    }
    if (compileMods_ & kRegExprModifierR) {
      const bool smallRange = lo == Traits::kCyrSmallA && hi == Traits::kCyrSmallYa;
      const bool capRange = lo == Traits::kCyrCapA && hi == Traits::kCyrCapYa;
      const bool bothRange = lo == Traits::kCyrSmallA && hi == Traits::kCyrCapYa;
      if (smallRange || bothRange) {
        set.AddRange(Traits::kCyrSmallA, Traits::kCyrSmallYa);
        set.Add(Traits::kCyrSmallYo);
      }
      if (capRange || bothRange) {
        set.AddRange(Traits::kCyrCapA, Traits::kCyrCapYa);
        set.Add(Traits::kCyrCapYo);
      }
      if (smallRange || capRange || bothRange) continue;
    }
    if (hi < lo) return Fail(kRegExprErrInvalidRange);
    set.AddRange(lo, hi);
  }
  set.Remove(0);
  set.Normalize();
  const bool ci = compileMods_ & kRegExprModifierI;
  uint8_t op;
  if constexpr (Traits::kFoldClassesAtCompile) {
    if (ci) {
      // Each member's other case becomes a member now.
      const CharSet plain = set;
      for (uint32_t ch = 1; ch <= Traits::kMaxChar; ++ch) {
        if (plain.Contains(ch)) {
          const uint32_t other = Swap(ch);
          if (other != 0 && other <= Traits::kMaxChar) set.Add(other);
        }
      }
    }
    op = negated ? opAnyBut : opAnyOf;
  } else {
    op = negated ? (ci ? opAnyButCI : opAnyBut) : (ci ? opAnyOfCI : opAnyOf);
  }
  const int32_t r = Emit(op);
  prog_[r].a = int32_t(classes_.size());
  classes_.push_back(std::move(set));
  return r;
}

// What the search can use before trying positions: a first literal
// character, an anchor at the start, and a literal every match must hold.
template <class Traits>
void TRegExprEngine<Traits>::FinishProgram(int flags) {
  using namespace regex_detail;
  const int32_t nx = NextOf(0);
  if (prog_[0].op == opBranch && nx >= 0 && prog_[nx].op == opEnd) {
    const Node& first = prog_[1];
    if (first.op == opExactly && lits_[first.a] != 0)
      startLiteral_ = lits_[first.a];
    else if (first.op == opInputStart)
      anchored_ = true;
    if (flags & kSpStart) {
      int32_t best = -1;
      int32_t bestLen = 0;
      for (int32_t s = 1; s >= 0; s = NextOf(s)) {
        const Node& node = prog_[s];
        if (node.op != opExactly || node.b < bestLen) continue;
        bool hasNul = false;
        for (int32_t k = 0; k < node.b; ++k) hasNul = hasNul || lits_[node.a + k] == 0;
        if (hasNul) continue;
        best = s;
        bestLen = node.b;
      }
      if (best >= 0) {
        reqLitOffset_ = prog_[best].a;
        reqLitLen_ = prog_[best].b;
      }
    }
  }
  // A branch with one alternative only passes on to it: let the links
  // from other nodes (and the start) go there directly. Links between the
  // branches of a chain stay as they are.
  auto single = [this](int32_t i) {
    if (i < 0 || prog_[size_t(i)].op != opBranch) return false;
    const int32_t n = NextOf(i);
    return n < 0 || prog_[size_t(n)].op != opBranch;
  };
  std::vector<uint8_t> jump(prog_.size(), 0);
  for (size_t i = 0; i < prog_.size(); ++i) {
    const int32_t n = NextOf(int32_t(i));
    if (prog_[i].op != opBranch && single(n)) jump[i] = 1;
  }
  for (size_t i = 0; i < prog_.size(); ++i) {
    if (jump[i]) prog_[i].next += 1;
  }
  startNode_ = single(0) ? 1 : 0;

  // A program that begins with a repetition of a one-character atom: a try
  // at s that counted n repetitions, fewer than the maximum, has tried the
  // rest of the program at every end position s + min .. s + n. A try at
  // s + 1 .. s + n counts up to the same end, so it would try the rest only
  // at positions already tried, and the rest cannot tell where the match
  // began (the repetition is outside every loop, and a group opened before
  // it only matters to a back reference). The search skips those starts;
  // otherwise a long run costs its length again at each start inside it.
  leadRepNode_ = -1;
  bool hasBackRef = false;
  for (const Node& node : prog_) hasBackRef = hasBackRef || node.op == opBackRef || node.op == opBackRefCI;
  int32_t lead = startNode_;
  while (!hasBackRef && lead >= 0 &&
         ((prog_[size_t(lead)].op > opOpen && prog_[size_t(lead)].op < opOpen + kRegExprSubExprCount) ||
          prog_[size_t(lead)].op == opComment))
    lead = NextOf(lead);
  if (lead >= 0) {
    switch (prog_[size_t(lead)].op) {
      case opStar: case opPlus: case opBraces: case opStarLazy: case opPlusLazy: case opBracesLazy:
        leadRepNode_ = lead;
        break;
      default:
        break;
    }
  }
  visitStamp_.assign(prog_.size(), 0);
  visitGen_ = 0;
}

// ===========================================================================
// Sets of possible first characters
// ===========================================================================

template <class Traits>
void TRegExprEngine<Traits>::AddAtomFirst(const Node& n, CharSet& out) const {
  using namespace regex_detail;
  const uint32_t maxChar = Traits::kMaxChar;
  switch (n.op) {
    case opExactly:
    case opExactlyCI: {
      const uint32_t c = lits_[n.a];
      if (c == 0) {
        out.atEnd = true;
      } else {
        out.Add(c);
        if (n.op == opExactlyCI) {
          const uint32_t o = Swap(c);
          if (o != 0) out.Add(o);
        }
      }
      break;
    }
    case opAnyChar:
    case opAnyExceptLineSep:
      out.AddAll(maxChar);
      break;
    case opAnyOf:
      out.AddSet(classes_[n.a]);
      break;
    case opAnyBut:
    case opAnyButCI:
      out.AddComplement(classes_[n.a], maxChar);
      break;
    case opAnyOfCI: {
      const CharSet& s = classes_[n.a];
      out.AddSet(s);
      if (CaseSwap != &Traits::DefaultCaseSwap) {
        out.AddAll(maxChar);
      } else {
        for (uint32_t c = 'A'; c <= 'z'; ++c) {
          if (s.Contains(c) && AsciiSwap(c) != c) out.Add(AsciiSwap(c));
        }
      }
      break;
    }
    case opDigit:
      out.AddRange('0', '9');
      break;
    case opNotDigit: {
      CharSet digits;
      digits.AddRange('0', '9');
      out.AddComplement(digits, maxChar);
      break;
    }
    case opWordChar:
      out.AddSet(wordSet_);
      break;
    case opNotWordChar:
      out.AddComplement(wordSet_, maxChar);
      break;
    case opSpaceChar:
      out.AddSet(spaceSet_);
      break;
    case opNotSpaceChar:
      out.AddComplement(spaceSet_, maxChar);
      break;
    default:  // back references and anything unexpected: no restriction
      out.AddAll(maxChar);
      out.atEnd = true;
      break;
  }
  if constexpr (sizeof(Char) == 2) {
    // A class tests a surrogate pair by its code point, not by its units:
    // any pair may be a first character.
    if (IsOneCharOp(n.op) && n.op != opExactly && n.op != opExactlyCI && n.op != opDigit)
      out.AddRange(0xD800, 0xDBFF);
  }
}

// The characters (and the end of the input) at which matching from node
// `from` can succeed at all, walking the program as the matcher would.
template <class Traits>
size_t TRegExprEngine<Traits>::ComputeFirstSet(int32_t from, CharSet& out) {
  using namespace regex_detail;
  out = CharSet();
  auto makeFull = [&out]() {
    out.AddAll(Traits::kMaxChar);
    out.atEnd = true;
  };
  if (++visitGen_ == 0) {
    std::fill(visitStamp_.begin(), visitStamp_.end(), 0);
    visitGen_ = 1;
  }
  std::vector<int32_t> work;
  work.push_back(from);
  size_t visits = 0;
  while (!work.empty()) {
    const int32_t i = work.back();
    work.pop_back();
    if (i < 0 || size_t(i) >= prog_.size()) {
      makeFull();
      break;
    }
    if (visitStamp_[i] == visitGen_) continue;
    visitStamp_[i] = visitGen_;
    if (++visits > kFirstSetVisitCap) {
      makeFull();
      break;
    }
    const Node& n = prog_[i];
    switch (n.op) {
      case opEnd:
        makeFull();
        work.clear();
        break;
      case opInputStart: case opNothing: case opComment: case opLineStart: case opWordBoundary:
      case opNotWordBoundary: case opLoopEntry: case opPassMark:
        work.push_back(NextOf(i));
        break;
      case opBack:
        work.push_back(NextOf(i));
        if (n.g >= 0) work.push_back(i + n.c);
        break;
      case opBranch: {
        const int32_t nx = NextOf(i);
        if (nx >= 0 && prog_[nx].op == opBranch) work.push_back(nx);
        work.push_back(i + 1);
        break;
      }
      case opStar: case opStarLazy:
        AddAtomFirst(prog_[i + 1], out);
        work.push_back(NextOf(i));
        break;
      case opPlus: case opPlusLazy:
        AddAtomFirst(prog_[i + 1], out);
        break;
      case opBraces: case opBracesLazy:
        AddAtomFirst(prog_[i + 1], out);
        if (n.a == 0) work.push_back(NextOf(i));
        break;
      case opLoop: case opLoopLazy:
        work.push_back(i + n.c);
        work.push_back(NextOf(i));
        break;
      case opInputEnd:
        out.atEnd = true;
        break;
      case opLineEnd:
        out.atEnd = true;
        out.AddSet(lineSet_);
        if (pairSet_) out.Add(pair1_);
        break;
      default:
        if (n.op > opOpen && n.op < opOpen + kRegExprSubExprCount) {
          work.push_back(NextOf(i));
        } else if (n.op > opClose && n.op < opClose + kRegExprSubExprCount) {
          work.push_back(NextOf(i));
        } else {
          AddAtomFirst(n, out);
        }
        break;
    }
  }
  out.Normalize();
  return visits;
}

// Builds the sets that come from settings (word, space and line-break
// characters) and the first-character sets, again only when a setting they
// depend on changed since the last search.
template <class Traits>
void TRegExprEngine<Traits>::PrepareSearchSets() {
  using namespace regex_detail;
  if (setsValid_ && setsSwap_ == CaseSwap && SameText(setsWord_, WordClass) && SameText(setsSpace_, SpaceClass) &&
      SameText(setsLine_, LineBreakChars))
    return;
  setsWord_ = WordClass;
  setsSpace_ = SpaceClass;
  setsLine_ = LineBreakChars;
  setsSwap_ = CaseSwap;
  wordSet_ = CharSet();
  spaceSet_ = CharSet();
  lineSet_ = CharSet();
  AddSetFromString(wordSet_, WordClass);
  AddSetFromString(spaceSet_, SpaceClass);
  AddSetFromString(lineSet_, LineBreakChars);
  firstSets_.clear();
  size_t total = 0;
  for (size_t i = 0; i < prog_.size(); ++i) {
    prog_[i].fs = -1;
    if (prog_[i].op != opBranch || total > kFirstSetTotalCap) continue;
    CharSet s;
    total += ComputeFirstSet(int32_t(i + 1), s);
    if (s.IsFull() && (Traits::kMaxChar <= 255 || s.highAny)) continue;  // no use for pruning
    prog_[i].fs = int32_t(firstSets_.size());
    firstSets_.push_back(std::move(s));
  }
  ComputeFirstSet(0, startSet_);
  if constexpr (sizeof(Char) == 2) {
    // Without '.', classes or class escapes, and with every match starting
    // at a unit that is no low surrogate, surrogate pairs change nothing:
    // the search then skips the look for them (a pass over the whole text).
    bool charOps = false;
    for (const Node& n : prog_)
      charOps = charOps || n.op == opAnyExceptLineSep ||
                (IsOneCharOp(n.op) && n.op != opExactly && n.op != opExactlyCI && n.op != opDigit);
    bool lowStart = startSet_.atEnd || startSet_.highAny;
    for (const auto& r : startSet_.high) lowStart = lowStart || (r.first <= 0xDFFF && r.second >= 0xDC00);
    pairsMatter_ = charOps || lowStart;
  }
  setsValid_ = true;
}

template <class Traits>
bool TRegExprEngine<Traits>::Candidate(int32_t branch, int64_t pos) const {
  const int32_t fs = prog_[branch].fs;
  if (fs < 0) return true;
  const CharSet& s = firstSets_[fs];
  return pos < end_ ? s.Contains(At(pos)) : s.atEnd;
}

// ===========================================================================
// Searching
// ===========================================================================

template <class Traits>
void TRegExprEngine<Traits>::SetSubject(const String& AInputString) {
  subject_ = AInputString;  // reuses the buffer when it is large enough
  SetSubject(std::move(subject_));
}

template <class Traits>
void TRegExprEngine<Traits>::SetSubject(String&& AInputString) {
  for (int i = 0; i < kRegExprSubExprCount; ++i) matchStart_[i] = matchEnd_[i] = -1;
  if (&AInputString != &subject_) subject_ = std::move(AInputString);
  hasSubject_ = true;
  highKnown_ = false;
  steps_ = 0;  // a new pass
  // The input ends at its first NUL; worked out once here, not per search.
  subjectLen_ = regex_detail::FindUnit(subject_.data(), 0, int64_t(subject_.size()), 0);
  if (subjectLen_ < 0) subjectLen_ = int64_t(subject_.size());
}

template <class Traits>
bool TRegExprEngine<Traits>::Exec(const String& AInputString) {
  SetSubject(AInputString);
  return ExecCore(1);
}

template <class Traits>
bool TRegExprEngine<Traits>::Exec(String&& AInputString) {
  SetSubject(std::move(AInputString));
  return ExecCore(1);
}

template <class Traits>
bool TRegExprEngine<Traits>::ExecFrom(int32_t AOffset) {
  return ExecCore(AOffset);
}

template <class Traits>
bool TRegExprEngine<Traits>::ExecAgain() {
  if (matchStart_[0] < 0 || matchEnd_[0] < 0) {
    Error(kRegExprErrNoLastMatch);
    return false;
  }
  int64_t next = matchEnd_[0];
  // After an empty match the next search starts one whole character later
  // (a UTF-8 sequence, a surrogate pair), so no text lands inside one.
  if (matchEnd_[0] == matchStart_[0]) next += Traits::CharStep(subject_, subjectLen_, next);
  return ExecCore(next + 1);
}

template <class Traits>
int32_t TRegExprEngine<Traits>::GroupStart(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= kRegExprSubExprCount || !hasSubject_) return -1;
  const int64_t s = matchStart_[AIndex], e = matchEnd_[AIndex];
  if (s < 0 || e < s) return -1;
  return int32_t(s + 1);
}

template <class Traits>
int32_t TRegExprEngine<Traits>::GroupLength(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= kRegExprSubExprCount || !hasSubject_) return -1;
  const int64_t s = matchStart_[AIndex], e = matchEnd_[AIndex];
  if (s < 0 || e < s) return -1;
  return int32_t(e - s);
}

template <class Traits>
bool TRegExprEngine<Traits>::ExecCore(int64_t offset) {
  stop_ = nullptr;  // none left by a search that a throwing check ended
  const bool found = Search(offset);
  if (stop_ != nullptr) {
    stop_->Spend(steps_ - askedAt_);
    stop_ = nullptr;
  }
  // A long search may have grown the stack a lot; objects are often kept
  // (name filters), so the memory goes back now.
  stack_.Trim(size_t(1) << 20);
  return found;
}

template <class Traits>
bool TRegExprEngine<Traits>::Search(int64_t offset) {
  for (int i = 0; i < kRegExprSubExprCount; ++i) matchStart_[i] = matchEnd_[i] = -1;
  if (!MakeProgramReady()) return false;
  if (!hasSubject_) {
    Error(kRegExprErrNoInput);
    return false;
  }
  // Positions are reported in 32 bits.
  if (subjectLen_ > int64_t(INT32_MAX) - 2) {
    Error(kRegExprErrInputTooLong);
    return false;
  }
  if (offset < 1) {
    Error(kRegExprErrOffsetBelowOne);
    return false;
  }
  if (offset > subjectLen_ + 1) return false;
  PrepareSearchSets();
  in_ = subject_.data();
  end_ = subjectLen_;
  if constexpr (sizeof(Char) == 1) {
    if (WholeUTF8Chars && !highKnown_) {
      hasHigh_ = false;
      for (int64_t p = 0; p < end_ && !hasHigh_; ++p) hasHigh_ = At(p) >= 0x80;
      highKnown_ = true;
    }
    u8_ = WholeUTF8Chars && hasHigh_;
  } else {
    if (pairsMatter_ && !highKnown_) {
      hasHigh_ = regex_detail::HasHighSurrogate(in_, end_);
      highKnown_ = true;
    }
    u8_ = pairsMatter_ && hasHigh_;
  }
  const int64_t from = offset - 1;
  const bool sc = UseSearchShortcuts;

  auto findChar = [this](int64_t p, uint32_t c) -> int64_t { return regex_detail::FindUnit(in_, p, end_, c); };

  if (sc && reqLitLen_ > 0) {
    const uint32_t* lit = &lits_[size_t(reqLitOffset_)];
    bool found = false;
    for (int64_t p = from; p + reqLitLen_ <= end_;) {
      p = findChar(p, lit[0]);
      if (p < 0 || p + reqLitLen_ > end_) break;
      int32_t k = 1;
      while (k < reqLitLen_ && At(p + k) == lit[k]) ++k;
      if (k == reqLitLen_) {
        found = true;
        break;
      }
      ++p;
    }
    if (!found) return false;
  }

  vars_.assign(size_t(kVarGuard + guardCount_), -1);
  vars_[kVarLoopIdx] = 0;
  for (int i = 0; i < kRegExprMaxActiveLoops; ++i) vars_[kVarCounter + i] = 0;
  untrailedMark_.assign(vars_.size(), 0);
  untrailed_.clear();
  budget_ = StepBudgetBase + StepBudgetPerChar * uint64_t(end_ + 1);
  stop_ = TRegExprStopCheck::Active();
  askedAt_ = steps_;
  credit_ = stop_ != nullptr ? stop_->Credit() : 0;
  NextLimit();
  aborted_ = false;

  auto succeed = [this](int64_t s) {
    matchStart_[0] = s;
    matchEnd_[0] = finalPos_;
    for (int g = 1; g < kRegExprSubExprCount; ++g) {
      matchStart_[g] = vars_[kVarStart + g];
      matchEnd_[g] = vars_[kVarEnd + g];
    }
    return true;
  };

  if (sc && anchored_) return MatchAt(from) ? succeed(from) : false;
  const int32_t leadNode = sc ? leadRepNode_ : -1;
  const int64_t leadMax = leadNode < 0 ? 0 : regex_detail::RepeatMax(prog_[size_t(leadNode)]);
  // No search starts inside a whole character.
  const int64_t first = u8_ && MidCharEnd(from) ? MidCharEnd(from) : from;
  for (int64_t s = first; s <= end_;) {
    if (sc) {
      if (startLiteral_ != 0) {
        if (s >= end_) return false;
        s = findChar(s, startLiteral_);
        if (s < 0) return false;
      } else {
        while (s < end_ && !startSet_.Contains(At(s))) ++s;
        if (s == end_ && !startSet_.atEnd) return false;
      }
      if (u8_) {
        if (const int64_t e = MidCharEnd(s)) {
          s = e;
          continue;
        }
      }
    }
    if (MatchAt(s)) return succeed(s);
    if (aborted_) return false;
    int64_t next = s < end_ ? s + Adv(s) : s + 1;
    if (leadNode >= 0) {
      // See leadRepNode_: the starts inside the counted run cannot match.
      int64_t w = 0;
      const int64_t n = CountReps(leadNode + 1, s, leadMax, w);
      if (aborted_) return false;
      if (w == 1 && n > 0 && n < leadMax) {
        const int64_t runEnd = VarWidth(prog_[size_t(leadNode + 1)]) ? repEnd_ : s + n;
        next = runEnd < end_ ? runEnd + Adv(runEnd) : runEnd + 1;
      }
    }
    s = next;
  }
  return false;
}

template <class Traits>
void TRegExprEngine<Traits>::Abort(int32_t ACode) {
  if (aborted_) return;
  aborted_ = true;
  Error(ACode);
}

template <class Traits>
[[gnu::noinline]] bool TRegExprEngine<Traits>::Checkpoint() {
  if (aborted_) return false;
  if (steps_ > budget_) {
    Abort(kRegExprErrMatchTooComplex);
    return false;
  }
  if (stop_ != nullptr && steps_ - askedAt_ >= credit_) {
    const bool stop = stop_->Ask();
    askedAt_ = steps_;
    credit_ = stop_->Credit();
    if (stop) {
      Abort(kRegExprErrCancelled);
      return false;
    }
  }
  NextLimit();
  return true;
}

// Overwrites a state slot and records its old value for backtracking.
template <class Traits>
bool TRegExprEngine<Traits>::SetVarTrailed(int32_t id, int64_t v) {
  using namespace regex_detail;
  if (!stack_.Reserve(MaxBacktrackBytes)) {
    Abort(kRegExprErrMatchTooComplex);
    return false;
  }
  // Stored as the change back to the old value: when the entry is popped,
  // the slot holds exactly v again (undo is last in, first out), and the
  // change is small (a pass length, one count).
  const int64_t old = vars_[size_t(id)];
  stack_.PutS(old - v);
  if (id < int32_t(kTagBranch)) {
    stack_.PutTag(uint8_t(id));
  } else {
    stack_.PutU(uint64_t(id));
    stack_.PutTag(kTagUndoFar);
  }
  vars_[size_t(id)] = v;
  return true;
}

template <class Traits>
bool TRegExprEngine<Traits>::Push3(uint8_t tag, int32_t node, int64_t pos, int64_t k, bool withK) {
  if (!stack_.Reserve(MaxBacktrackBytes)) {
    Abort(kRegExprErrMatchTooComplex);
    return false;
  }
  stack_.PutU(uint64_t(node));
  stack_.PutPos(pos);
  if (withK) stack_.PutU(uint64_t(k));
  stack_.PutTag(tag);
  ++choices_;
  return true;
}

template <class Traits>
bool TRegExprEngine<Traits>::Push4(uint8_t tag, int32_t node, int64_t from, int64_t at, int64_t k) {
  if (!stack_.Reserve(MaxBacktrackBytes)) {
    Abort(kRegExprErrMatchTooComplex);
    return false;
  }
  stack_.PutU(uint64_t(node));
  stack_.PutPos(from);
  stack_.PutPos(at);
  stack_.PutU(uint64_t(k));
  stack_.PutTag(tag);
  ++choices_;
  return true;
}

template <class Traits>
bool TRegExprEngine<Traits>::VarWidth(const Node& atom) const {
  using namespace regex_detail;
  return u8_ && atom.op != opExactly && atom.op != opExactlyCI && IsOneCharOp(atom.op);
}

// The length of the valid UTF-8 sequence at p (a lead byte from 0xC2 up),
// or 1 when it is malformed or cut off by the end.
template <class Traits>
int64_t TRegExprEngine<Traits>::UTF8Width(int64_t p) const {
  const uint32_t b = At(p);
  const int64_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 1;
  if (len == 1 || end_ - p < len) return 1;
  const uint32_t b1 = At(p + 1);
  // The second byte's range excludes overlong forms, surrogates and values
  // above U+10FFFF.
  const uint32_t lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  const uint32_t hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  if (b1 < lo || b1 > hi) return 1;
  for (int64_t i = 2; i < len; ++i)
    if ((At(p + i) & 0xC0) != 0x80) return 1;
  return len;
}

template <class Traits>
int64_t TRegExprEngine<Traits>::PrevChar(int64_t p, int64_t from) const {
  if constexpr (sizeof(Char) == 2) {
    // A high surrogate never ends a pair, so one at p - 2 starts a character.
    return p - 2 >= from && PairAt(p - 2) ? p - 2 : p - 1;
  }
  // A character that ends at p is a valid sequence whose lead byte lies at
  // most 3 bytes back (the walk forward from `from` took it whole), or else
  // the single byte before p.
  for (int64_t len = 2; len <= 4 && p - len >= from; ++len) {
    const int64_t q = p - len;
    if (At(q) >= 0xC2 && UTF8Width(q) == len) return q;
    if ((At(q) & 0xC0) != 0x80) break;
  }
  return p - 1;
}

template <class Traits>
int64_t TRegExprEngine<Traits>::MidCharEnd(int64_t p) const {
  if constexpr (sizeof(Char) == 2) return p > 0 && p < end_ && PairAt(p - 1) ? p + 1 : 0;
  if (p <= 0 || p >= end_ || (At(p) & 0xC0) != 0x80) return 0;
  for (int64_t q = p - 1; q >= 0 && q >= p - 3; --q) {
    if ((At(q) & 0xC0) == 0x80) continue;
    const int64_t e = At(q) >= 0xC2 ? q + UTF8Width(q) : q + 1;
    return e > p ? e : 0;
  }
  return 0;
}

// Puts the slots changed without an undo entry back to their start values.
template <class Traits>
void TRegExprEngine<Traits>::ResetUntrailed() {
  for (int32_t id : untrailed_) {
    vars_[size_t(id)] = id < kVarPassStart ? 0 : -1;
    untrailedMark_[size_t(id)] = 0;
  }
  untrailed_.clear();
}

template <class Traits>
bool TRegExprEngine<Traits>::CapturedGroup(int32_t n, int64_t& s, int64_t& e) const {
  if (n < 1 || n >= kRegExprSubExprCount) return false;
  s = vars_[size_t(kVarStart + n)];
  e = vars_[size_t(kVarEnd + n)];
  return s >= 0 && e >= s;
}

template <class Traits>
bool TRegExprEngine<Traits>::MatchLiteral(const Node& n, int64_t& pos) const {
  using namespace regex_detail;
  const uint32_t* lit = &lits_[size_t(n.a)];
  const bool ci = n.op == opExactlyCI;
  int64_t p = pos;
  for (int32_t j = 0; j < n.b; ++j) {
    const uint32_t lc = lit[j];
    if (lc == 0) {
      // A literal NUL stands for the end of the input and consumes nothing.
      if (p != end_) return false;
      continue;
    }
    if (p >= end_) return false;
    const uint32_t c = At(p);
    if (c != lc && !(ci && c == Swap(lc))) return false;
    ++p;
  }
  pos = p;
  return true;
}

template <class Traits>
bool TRegExprEngine<Traits>::MatchOne(const Node& atom, uint32_t c) const {
  using namespace regex_detail;
  switch (atom.op) {
    case opExactly:
      return c == lits_[size_t(atom.a)];
    case opExactlyCI: {
      const uint32_t l = lits_[size_t(atom.a)];
      return c == l || c == Swap(l);
    }
    case opAnyChar:
      return true;
    case opAnyOf:
      return classes_[size_t(atom.a)].Contains(c);
    case opAnyBut:
      return !classes_[size_t(atom.a)].Contains(c);
    case opAnyOfCI: {
      const CharSet& s = classes_[size_t(atom.a)];
      return s.Contains(c) || s.Contains(Swap(c));
    }
    case opAnyButCI: {
      const CharSet& s = classes_[size_t(atom.a)];
      return !s.Contains(c) && !s.Contains(Swap(c));
    }
    case opDigit:
      return c >= '0' && c <= '9';
    case opNotDigit:
      return !(c >= '0' && c <= '9');
    case opWordChar:
      return wordSet_.Contains(c);
    case opNotWordChar:
      return !wordSet_.Contains(c);
    case opSpaceChar:
      return spaceSet_.Contains(c);
    case opNotSpaceChar:
      return !spaceSet_.Contains(c);
    default:
      return false;
  }
}

// One more repetition of a simple atom at p (width: 1 for a character, the
// captured length for a back reference).
template <class Traits>
bool TRegExprEngine<Traits>::OneMore(int32_t atom, int64_t p, int64_t width) const {
  using namespace regex_detail;
  const Node& a = prog_[size_t(atom)];
  if (a.op == opBackRef || a.op == opBackRefCI) {
    int64_t s = 0, e = 0;
    if (!CapturedGroup(a.a, s, e) || width <= 0 || p + width > end_) return false;
    for (int64_t k = 0; k < width; ++k) {
      const uint32_t want = At(s + k), have = At(p + k);
      if (have != want && !(a.op == opBackRefCI && have == Swap(want))) return false;
    }
    return true;
  }
  return p < end_ && MatchOne(a, CharAt(p));
}

// Counts repetitions of a simple atom from p, at most max; `width` receives
// the length of one repetition. A width of 0 (a back reference to an empty
// text, a literal NUL at the end) means every count ends at p.
// Returns -1 when the atom is not a simple one (the path fails).
template <class Traits>
int64_t TRegExprEngine<Traits>::CountReps(int32_t atom, int64_t p, int64_t max, int64_t& width) {
  using namespace regex_detail;
  const Node& a = prog_[size_t(atom)];
  if (a.op == opBackRef || a.op == opBackRefCI) {
    int64_t s = 0, e = 0;
    width = 0;
    if (!CapturedGroup(a.a, s, e)) return 0;
    width = e - s;
    if (width == 0) return max;
    int64_t n = 0;
    while (n < max && OneMore(atom, p + n * width, width)) ++n;
    steps_ += uint64_t(n) * uint64_t(width);
    if (steps_ > limit_) Checkpoint();
    return n;
  }
  if ((a.op == opExactly || a.op == opExactlyCI) && lits_[size_t(a.a)] == 0) {
    width = 0;
    return p == end_ ? max : 0;
  }
  if (!IsOneCharOp(a.op)) {
    Error(kRegExprErrRepeatNotSimple);
    width = 1;
    return -1;
  }
  width = 1;
  if (u8_ && VarWidth(a)) return CountCharsU8(a, p, max);
  const int64_t limit = std::min<int64_t>(end_ - p, max);
  int64_t n = 0;
  switch (a.op) {
    case opAnyChar:
      n = limit;
      break;
    case opExactly: {
      const uint32_t l = lits_[size_t(a.a)];
      while (n < limit && At(p + n) == l) ++n;
      break;
    }
    case opAnyOf: {
      const CharSet& s = classes_[size_t(a.a)];
      while (n < limit && s.Contains(At(p + n))) ++n;
      break;
    }
    case opAnyBut: {
      const CharSet& s = classes_[size_t(a.a)];
      while (n < limit && !s.Contains(At(p + n))) ++n;
      break;
    }
    case opDigit:
      while (n < limit && At(p + n) - '0' < 10u) ++n;
      break;
    default:
      while (n < limit && MatchOne(a, At(p + n))) ++n;
      break;
  }
  repEnd_ = p + n;
  steps_ += uint64_t(n);
  if (steps_ > limit_) Checkpoint();
  return n;
}

// A repetition of whole characters at pos (see u8_), whose
// CountReps gave cnt: takes the first count to try, and leaves the choice
// of the others on the stack with where their count ends. 1 with pos moved
// on, 0 when no count fits, -1 when the search was stopped. Out of line:
// the unit-by-unit path of MatchAt stays as tight as it was.
template <class Traits>
[[gnu::noinline]] int TRegExprEngine<Traits>::RepeatU8(int32_t node, int64_t& pos, int64_t cnt) {
  using namespace regex_detail;
  const Node& n = prog_[size_t(node)];
  const bool lazy = n.op >= opStarLazy;
  const int64_t mn = RepeatMin(n);
  const int64_t mx = RepeatMax(n);
  const int32_t nx = NextOf(node);
  const bool litCheck = UseSearchShortcuts && nx >= 0 && prog_[size_t(nx)].op == opExactly;
  const uint32_t lc = litCheck ? lits_[size_t(prog_[size_t(nx)].a)] : 0;
  int64_t k = cnt;
  int64_t p = repEnd_;
  if (!lazy) {
    while (litCheck && k >= mn && CharOrEnd(p) != lc) {
      --k;
      p = PrevChar(p, pos);
    }
    if (k < mn) return 0;
    if (k > mn && !Push4(kTagRepGreedyU8, node, pos, PrevChar(p, pos), k - 1)) return -1;
  } else {
    while (litCheck && CharOrEnd(p) != lc) {
      if (k >= mx || !OneMore(node + 1, p, 1)) return 0;
      ++k;
      p += Adv(p);
      if (!Step()) return -1;
    }
    if (k < mx && !Push4(kTagRepLazyU8, node, pos, p, k)) return -1;
  }
  pos = p;
  return 1;
}

// The next count of such a repetition, from its choice on the stack: 1 with
// pos and scan set to go on, 0 when no count is left, -1 when stopped.
template <class Traits>
[[gnu::noinline]] int TRegExprEngine<Traits>::RepeatAgainU8(uint8_t tag, int64_t& pos, int32_t& scan) {
  using namespace regex_detail;
  int64_t k = int64_t(stack_.GetU());
  int64_t p = stack_.GetPos();
  const int64_t from = stack_.GetPos();
  const int32_t node = int32_t(stack_.GetU());
  const Node& n = prog_[size_t(node)];
  const int64_t mn = RepeatMin(n);
  const int64_t mx = RepeatMax(n);
  const int32_t nx = NextOf(node);
  const bool litCheck = UseSearchShortcuts && nx >= 0 && prog_[size_t(nx)].op == opExactly;
  const uint32_t lc = litCheck ? lits_[size_t(prog_[size_t(nx)].a)] : 0;
  if (tag == kTagRepGreedyU8) {
    while (litCheck && k >= mn && CharOrEnd(p) != lc) {
      --k;
      p = PrevChar(p, from);
    }
    if (k < mn) return 0;
    if (k > mn && !Push4(kTagRepGreedyU8, node, from, PrevChar(p, from), k - 1)) return -1;
  } else {
    bool found = false;
    while (k < mx && OneMore(node + 1, p, 1)) {
      ++k;
      p += Adv(p);
      if (!Step()) return -1;
      if (!litCheck || CharOrEnd(p) == lc) {
        found = true;
        break;
      }
    }
    if (!found) return 0;
    if (k < mx && !Push4(kTagRepLazyU8, node, from, p, k)) return -1;
  }
  pos = p;
  scan = nx;
  return 1;
}

// CountReps over whole characters (see u8_): counts them and notes where
// they end (repEnd_).
template <class Traits>
[[gnu::noinline]] int64_t TRegExprEngine<Traits>::CountCharsU8(const Node& a, int64_t p, int64_t max) {
  using namespace regex_detail;
  int64_t n = 0, q = p;
  const auto run = [&](auto matches) {
    while (n < max && q < end_ && matches(CharAt(q))) {
      q += Adv(q);
      ++n;
    }
  };
  switch (a.op) {
    case opAnyChar: run([](uint32_t) { return true; }); break;
    case opAnyOf: run([&s = classes_[size_t(a.a)]](uint32_t c) { return s.Contains(c); }); break;
    case opAnyBut: run([&s = classes_[size_t(a.a)]](uint32_t c) { return !s.Contains(c); }); break;
    default: run([&](uint32_t c) { return MatchOne(a, c); }); break;
  }
  repEnd_ = q;
  steps_ += uint64_t(n);
  if (steps_ > limit_) Checkpoint();
  return n;
}

// Takes the first alternative of a branch chain from b on that can start
// at pos, and remembers the next such alternative to try on failure.
template <class Traits>
bool TRegExprEngine<Traits>::TryBranch(int32_t b, int64_t pos, int32_t& scan) {
  using namespace regex_detail;
  const bool sc = UseSearchShortcuts;
  auto nextBranch = [this](int32_t x) -> int32_t {
    const int32_t nx = NextOf(x);
    return (nx >= 0 && prog_[size_t(nx)].op == opBranch) ? nx : -1;
  };
  if (sc)
    while (b >= 0 && !Candidate(b, pos)) b = nextBranch(b);
  if (b < 0) return false;
  int32_t nb = nextBranch(b);
  if (sc)
    while (nb >= 0 && !Candidate(nb, pos)) nb = nextBranch(nb);
  if (nb >= 0 && !Push3(kTagBranch, nb, pos, 0, false)) return false;
  scan = b + 1;
  return true;
}

// Matches the program from node 0 at `start`. Runs without recursion: the
// forward part walks the nodes, and on failure the backtrack part pops the
// stack, undoing state until it reaches a choice that can be taken next.
template <class Traits>
bool TRegExprEngine<Traits>::MatchAt(int64_t start) {
  using namespace regex_detail;
  stack_.Clear();
  choices_ = 0;
  const Node* P = prog_.data();
  const bool sc = UseSearchShortcuts;
  int64_t pos = start;
  int32_t scan = startNode_;

  for (;;) {
    {
      if (scan < 0) {
        Error(kRegExprErrNoProgramEnd);
        goto fail;
      }
      if (!Step()) return false;
      const Node& n = P[scan];
      switch (n.op) {
        case opEnd:
          finalPos_ = pos;
          return true;
        case opInputStart:
          if (pos != 0) goto fail;
          break;
        case opInputEnd:
          if (pos != end_) goto fail;
          break;
        case opLineStart:
          if (pos != 0) {
            const uint32_t prev = At(pos - 1);
            if (pairSet_ && pos < end_ && prev == pair1_ && At(pos) == pair2_) goto fail;
            const bool afterBreak = lineSet_.Contains(prev) ||
                                    (pairSet_ && pos >= 2 && At(pos - 2) == pair1_ && prev == pair2_);
            if (!afterBreak) goto fail;
          }
          break;
        case opLineEnd:
          if (pos != end_) {
            const uint32_t c = At(pos);
            if (pairSet_ && pos > 0 && At(pos - 1) == pair1_ && c == pair2_) goto fail;
            const bool beforeBreak = lineSet_.Contains(c) ||
                                     (pairSet_ && pos + 1 < end_ && c == pair1_ && At(pos + 1) == pair2_);
            if (!beforeBreak) goto fail;
          }
          break;
        case opAnyChar:
          if (pos >= end_) goto fail;
          pos += Adv(pos);
          break;
        case opAnyExceptLineSep: {
          if (pos >= end_) goto fail;
          const uint32_t c = CharAt(pos);
          if (lineSet_.Contains(c)) goto fail;
          if (pairSet_ && c == pair1_ && pos + 1 < end_ && At(pos + 1) == pair2_) goto fail;
          pos += Adv(pos);
          break;
        }
        case opAnyOf:
          if (pos >= end_ || !classes_[size_t(n.a)].Contains(CharAt(pos))) goto fail;
          pos += Adv(pos);
          break;
        case opAnyBut:
          if (pos >= end_ || classes_[size_t(n.a)].Contains(CharAt(pos))) goto fail;
          pos += Adv(pos);
          break;
        case opDigit:
          if (pos >= end_ || At(pos) - '0' >= 10u) goto fail;
          ++pos;
          break;
        case opAnyOfCI: case opAnyButCI: case opNotDigit:
        case opWordChar: case opNotWordChar: case opSpaceChar: case opNotSpaceChar:
          if (pos >= end_ || !MatchOne(n, CharAt(pos))) goto fail;
          pos += Adv(pos);
          break;
        case opExactly:
        case opExactlyCI:
          if (!MatchLiteral(n, pos)) goto fail;
          break;
        case opBackRef: {
          int64_t s = 0, e = 0;
          if (!CapturedGroup(n.a, s, e)) goto fail;
          const int64_t len = e - s;
          if (pos + len > end_) goto fail;
          if (!std::equal(in_ + s, in_ + e, in_ + pos)) goto fail;
          pos += len;
          break;
        }
        case opBackRefCI: {
          int64_t s = 0, e = 0;
          if (!CapturedGroup(n.a, s, e)) goto fail;
          if (e > s) {
            if (!OneMore(scan, pos, e - s)) goto fail;
            pos += e - s;
          }
          break;
        }
        case opWordBoundary:
        case opNotWordBoundary: {
          const bool before = pos > 0 && wordSet_.Contains(At(pos - 1));
          const bool after = pos < end_ && wordSet_.Contains(At(pos));
          if ((before != after) != (n.op == opWordBoundary)) goto fail;
          break;
        }
        case opNothing:
        case opComment:
          break;
        case opBack:
          // An empty pass of a loop whose body counts as having width:
          // leave the loop instead of repeating the same pass forever.
          if (n.g >= 0 && vars_[size_t(n.g)] == pos) {
            scan = scan + n.c;
            continue;
          }
          break;
        case opPassMark:
          if (!SetVar(n.g, pos)) return false;
          break;
        case opBranch: {
          const int32_t nx = NextOf(scan);
          if (nx < 0 || P[nx].op != opBranch) {
            scan = scan + 1;
            continue;
          }
          int32_t b = scan;
          if (n.g >= 0 && vars_[size_t(n.g)] == pos) b = nx;  // empty pass of a '+' loop: leave it
          if (!TryBranch(b, pos, scan)) {
            if (aborted_) return false;
            goto fail;
          }
          continue;
        }
        case opStar: case opPlus: case opBraces:
        case opStarLazy: case opPlusLazy: case opBracesLazy: {
          const bool lazy = n.op >= opStarLazy;
          const int64_t mn = RepeatMin(n);
          const int64_t mx = RepeatMax(n);
          const int32_t nx = NextOf(scan);
          int64_t w = 1;
          // Greedy counts as far as it may go; lazy only up to its minimum.
          const int64_t cnt = CountReps(scan + 1, pos, lazy ? mn : mx, w);
          if (aborted_) return false;
          if (cnt < mn) goto fail;
          const bool litCheck = sc && nx >= 0 && P[nx].op == opExactly;
          const uint32_t lc = litCheck ? lits_[size_t(P[nx].a)] : 0;
          if (w == 0) {
            // every count ends here: one try
            if (litCheck && CharOrEnd(pos) != lc) goto fail;
            scan = nx;
            continue;
          }
          if (u8_ && VarWidth(P[scan + 1])) {
            const int r = RepeatU8(scan, pos, cnt);
            if (r < 0) return false;
            if (r == 0) goto fail;
            scan = nx;
            continue;
          }
          if (!lazy) {
            int64_t k = cnt;
            if (litCheck)
              while (k >= mn && CharOrEnd(pos + k * w) != lc) --k;
            if (k < mn) goto fail;
            if (k > mn && !Push3(kTagRepGreedy, scan, pos, k - 1, true)) return false;
            pos += k * w;
          } else {
            int64_t k = mn;
            int64_t p = pos + k * w;
            while (litCheck && CharOrEnd(p) != lc) {
              if (k >= mx || !OneMore(scan + 1, p, w)) goto fail;
              ++k;
              p += w;
              if (!Step()) return false;
            }
            if (k < mx && !Push3(kTagRepLazy, scan, pos, k, true)) return false;
            pos = p;
          }
          scan = nx;
          continue;
        }
        case opLoopEntry: {
          const int64_t idx = vars_[kVarLoopIdx];
          if (idx >= kRegExprMaxActiveLoops) {
            Error(kRegExprErrLoopStackFull);
            goto fail;
          }
          if (!SetVar(kVarCounter + int32_t(idx), 0) || !SetVar(kVarPassStart + int32_t(idx), -1) ||
              !SetVar(kVarLoopIdx, idx + 1))
            return false;
          break;
        }
        case opLoop:
        case opLoopLazy: {
          const int64_t idx = vars_[kVarLoopIdx];
          if (idx <= 0) {
            Error(kRegExprErrLoopWithoutEntry);
            goto fail;
          }
          const int32_t k = int32_t(idx - 1);
          const int64_t cnt = vars_[size_t(kVarCounter + k)];
          // A pass that consumed nothing would repeat itself: count the
          // loop as done (also below its minimum) and leave it.
          const bool emptyPass = cnt > 0 && vars_[size_t(kVarPassStart + k)] == pos;
          const int32_t body = scan + n.c;
          if (cnt < n.a && !emptyPass) {
            if (!SetVar(kVarCounter + k, cnt + 1) || !SetVar(kVarPassStart + k, pos)) return false;
            scan = body;
            continue;
          }
          const bool more = cnt < n.b && !emptyPass;
          if (n.op == opLoop && more) {
            if (!Push3(kTagLoopExit, scan, pos, 0, false) || !SetVar(kVarCounter + k, cnt + 1) ||
                !SetVar(kVarPassStart + k, pos))
              return false;
            scan = body;
            continue;
          }
          if (n.op == opLoopLazy && more && !Push3(kTagLoopMore, scan, pos, 0, false)) return false;
          if (!SetVar(kVarLoopIdx, k)) return false;
          break;
        }
        default:
          if (n.op > opOpen && n.op < opOpen + kRegExprSubExprCount) {
            if (!SetVar(kVarStart + (n.op - opOpen), pos)) return false;
            break;
          }
          if (n.op > opClose && n.op < opClose + kRegExprSubExprCount) {
            if (!SetVar(kVarEnd + (n.op - opClose), pos)) return false;
            break;
          }
          Error(kRegExprErrUnknownNode);
          goto fail;
      }
      scan = NextOf(scan);
      continue;
    }
  fail:
    for (;;) {
      if (stack_.Empty()) {
        ResetUntrailed();
        return false;
      }
      const uint8_t tag = stack_.PopTag();
      if (tag < kTagBranch) {
        vars_[tag] += stack_.GetS();
        continue;
      }
      if (tag == kTagUndoFar) {
        const size_t id = size_t(stack_.GetU());
        vars_[id] += stack_.GetS();
        continue;
      }
      --choices_;
      if (!Step()) return false;
      if (tag == kTagRepGreedyU8 || tag == kTagRepLazyU8) {
        const int r = RepeatAgainU8(tag, pos, scan);
        if (r < 0) return false;
        if (r == 0) continue;
        break;
      }
      if (tag == kTagRepGreedy || tag == kTagRepLazy) {
        int64_t k = int64_t(stack_.GetU());
        const int64_t from = stack_.GetPos();
        const int32_t node = int32_t(stack_.GetU());
        const Node& n = P[node];
        const bool lazy = tag == kTagRepLazy;
        const int64_t mn = RepeatMin(n);
        const int64_t mx = RepeatMax(n);
        const int32_t nx = NextOf(node);
        const bool litCheck = sc && nx >= 0 && P[nx].op == opExactly;
        const uint32_t lc = litCheck ? lits_[size_t(P[nx].a)] : 0;
        // The width is what it was when the choice was made: every state
        // slot has been put back by now.
        int64_t w = 1;
        const Node& atom = P[node + 1];
        if (atom.op == opBackRef || atom.op == opBackRefCI) {
          int64_t s = 0, e = 0;
          if (!CapturedGroup(atom.a, s, e)) continue;
          w = e - s;
          if (w <= 0) continue;
        }
        if (!lazy) {
          if (litCheck)
            while (k >= mn && CharOrEnd(from + k * w) != lc) --k;
          if (k < mn) continue;
          if (k > mn && !Push3(kTagRepGreedy, node, from, k - 1, true)) return false;
          pos = from + k * w;
        } else {
          int64_t p = from + k * w;
          bool found = false;
          while (k < mx && OneMore(node + 1, p, w)) {
            ++k;
            p += w;
            if (!Step()) return false;
            if (!litCheck || CharOrEnd(p) == lc) {
              found = true;
              break;
            }
          }
          if (!found) continue;
          if (k < mx && !Push3(kTagRepLazy, node, from, k, true)) return false;
          pos = p;
        }
        scan = nx;
        break;
      }
      const int64_t at = stack_.GetPos();
      const int32_t node = int32_t(stack_.GetU());
      if (tag == kTagBranch) {
        if (!TryBranch(node, at, scan)) {
          if (aborted_) return false;
          continue;
        }
        pos = at;
        break;
      }
      if (tag == kTagLoopExit) {
        // greedy counted loop: one more pass failed, go on after the loop
        if (!SetVar(kVarLoopIdx, vars_[kVarLoopIdx] - 1)) return false;
        pos = at;
        scan = NextOf(node);
        break;
      }
      if (tag == kTagLoopMore) {
        // lazy counted loop: what follows failed, make one more pass
        const int32_t k = int32_t(vars_[kVarLoopIdx] - 1);
        if (!SetVar(kVarCounter + k, vars_[size_t(kVarCounter + k)] + 1) || !SetVar(kVarPassStart + k, at))
          return false;
        pos = at;
        scan = node + P[node].c;
        break;
      }
      return false;  // unknown tag: cannot happen
    }
  }
}
