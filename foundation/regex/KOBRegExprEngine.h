// The regular-expression engine shared by TRegExprA (8-bit text, a character
// is a byte) and TRegExprW (UTF-16 text, a character is a code unit, except
// that '.', classes and class escapes take a surrogate pair whole).
//
// One template over a traits class holds the compiler and the matcher; the
// traits carry what differs between the two widths (character type, default
// classes, line breaks, the length of '\x{...}', the Cyrillic range letters,
// whether classes fold case at compile time, whether '\w' and '\s' are class
// nodes fixed at compile time).
//
// The compiler turns the expression into a chain of nodes (branches, groups,
// literals, classes, simple and counted repetitions) linked by relative
// offsets. The matcher walks that chain without recursion: every choice that
// may have to be taken back (an untried alternative, a repetition count, a
// counted-loop exit) and every overwritten state value (group positions,
// loop counters) goes onto a backtrack stack on the heap, packed into a few
// bytes per entry. A pass over a text has a work budget that grows with the
// length of the text (see kRegExprStepBudgetBase) and each search a cap on
// the stack's memory; running out of either stops the whole search with
// kRegExprErrMatchTooComplex, so no expression and no input can freeze the
// program or exhaust its memory. A search also stops, with
// kRegExprErrCancelled, when the TRegExprStopCheck of its thread asks it to
// (KOBRegExprStopCheck.h).
//
// This header only declares the template. Its members are defined in
// KOBRegExprEngineImpl.h and KOBRegExprSubstitution.h, which only the two
// units that instantiate it (KOBRegExprA.cpp, KOBRegExprW.cpp) include;
// everyone else uses the instantiations declared extern in KOBRegExprA.h
// and KOBRegExprW.h.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/regex/KOBRegExprErrors.h"
#include "foundation/regex/KOBRegExprStopCheck.h"

// Modifier bits (RegExprModifierBits) and their indexes for SetModifierFlag:
// 1 i, 2 r, 3 s, 4 g, 5 m, 6 x.
using RegExprModifierBits = uint32_t;
inline constexpr RegExprModifierBits kRegExprModifierI = 1;
inline constexpr RegExprModifierBits kRegExprModifierR = 2;
inline constexpr RegExprModifierBits kRegExprModifierS = 4;
inline constexpr RegExprModifierBits kRegExprModifierG = 8;
inline constexpr RegExprModifierBits kRegExprModifierM = 16;
inline constexpr RegExprModifierBits kRegExprModifierX = 32;

// The largest repetition count of '*', '+' and '{n,}'.
inline constexpr int32_t kRegExprMaxRepeat = 2147483646;
// Sub-expressions: the whole match (0) and 14 groups.
inline constexpr int kRegExprSubExprCount = 15;
// Counted loops that may be active at once while matching.
inline constexpr int kRegExprMaxActiveLoops = 10;

// Work allowed for one pass over a text: a fixed part plus a part per
// character of the text. Each node the matcher visits, each choice it takes
// back and each repetition it counts is one step.
//
// A pass is every search on one subject: Exec (or SetSubject) begins one,
// ExecFrom and ExecAgain go on with it, so a replace or split loop over a
// file, however many matches it finds, has one budget for the whole file.
// So the budget bounds the total time of the pass, which neither a limit
// per start position (a pattern that spends just under it at each of ten
// million positions runs for hours) nor a fresh allowance per search (a
// loop of many searches each spending most of one) would do.
//
// A search that moves forward through its text takes a few steps per
// character (bench_regex prints the figures of its texts), far below the
// part per character, and a small expression that backtracks a few million
// times fits in the fixed part. Exponential backtracking ('(a+)+$' on
// "aaa…a!") runs into the limit: over 10 MB of text that is 10^9 steps,
// a few seconds, no longer than PCRE2 with its default match limit takes
// to give up on the same text (bench_regex measures both).
inline constexpr uint64_t kRegExprStepBudgetBase = 10000000;
inline constexpr uint64_t kRegExprStepBudgetPerChar = 100;
// Memory the backtrack stack of one search may take. Entries take 2 to 4
// bytes, so '(ab|cd)*' over 50 MB of matching text needs about 180 MB.
inline constexpr size_t kRegExprMaxBacktrackBytes = size_t(512) << 20;

namespace regex_detail {

// A set of characters: a bit set for 0..255 and sorted, merged ranges above.
// `highAny` and `atEnd` are used by the sets of possible first characters:
// any character from 256 up, and the end of the input.
struct CharSet {
  uint64_t low[4] = {0, 0, 0, 0};
  std::vector<std::pair<uint32_t, uint32_t>> high;
  bool highAny = false;
  bool atEnd = false;

  void Add(uint32_t c) { AddRange(c, c); }
  void AddRange(uint32_t lo, uint32_t hi);
  void AddSet(const CharSet& other);
  // Every character of 1..maxChar that is not in `other`.
  void AddComplement(const CharSet& other, uint32_t maxChar);
  void AddAll(uint32_t maxChar);
  void Remove(uint32_t c) {
    if (c < 256) low[c >> 6] &= ~(uint64_t(1) << (c & 63));
  }
  // Sorts and merges the ranges above 255; call after adding.
  void Normalize();
  bool ContainsLow(uint32_t c) const { return (low[c >> 6] >> (c & 63)) & 1; }
  bool Contains(uint32_t c) const {
    if (c < 256) return ContainsLow(c);
    if (highAny) return true;
    return !high.empty() && ContainsHigh(c);
  }
  bool ContainsHigh(uint32_t c) const;
  bool IsFull() const;
};

// The backtrack stack. Entries are written as unsigned LEB128 numbers
// followed by a one-byte tag below 128, and read back from the end: the last
// byte of each number and every tag have the top bit clear, the other bytes
// of a number have it set. Positions are stored as the difference to the
// position stored before them, so most entries take two or three bytes.
// The memory is a list of blocks that are kept for reuse; an entry never
// spans two blocks, so growing never moves what is stored.
class BacktrackStack {
 public:
  void Clear() {
    cur_ = 0;
    size_ = 0;
    below_ = 0;
    base_ = 0;
    buf_ = blocks_.empty() ? nullptr : blocks_[0].data.get();
    cap_ = blocks_.empty() ? 0 : blocks_[0].cap;
  }
  bool Empty() const { return size_ == 0 && cur_ == 0; }
  // Bytes in use.
  size_t Size() const { return below_ + size_; }
  // Frees the blocks beyond the first when more than `keep` bytes are held.
  void Trim(size_t keep);
  // Makes room for one entry; false when the memory cap would be exceeded.
  bool Reserve(size_t maxBytes) {
    if (cap_ - size_ >= kEntryMax) return true;
    return NextBlock(maxBytes);
  }
  void PutU(uint64_t v) {
    while (v >= 0x80) {
      buf_[size_++] = uint8_t(v | 0x80);
      v >>= 7;
    }
    buf_[size_++] = uint8_t(v);
  }
  void PutS(int64_t v) { PutU(ZigZag(v)); }
  void PutPos(int64_t v) {
    PutS(v - base_);
    base_ = v;
  }
  void PutTag(uint8_t tag) { buf_[size_++] = tag; }

  uint8_t PopTag() {
    if (size_ == 0) PreviousBlock();
    return buf_[--size_];
  }
  uint64_t GetU() {
    uint64_t v = buf_[--size_];
    while (size_ > 0 && (buf_[size_ - 1] & 0x80)) v = (v << 7) | (buf_[--size_] & 0x7F);
    return v;
  }
  int64_t GetS() { return UnZigZag(GetU()); }
  int64_t GetPos() {
    const int64_t v = base_;
    base_ = v - GetS();
    return v;
  }

 private:
  static constexpr size_t kEntryMax = 40;
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t cap = 0;
    size_t used = 0;  // bytes in use when the next block was started
  };
  static uint64_t ZigZag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
  static int64_t UnZigZag(uint64_t u) { return int64_t(u >> 1) ^ -int64_t(u & 1); }
  bool NextBlock(size_t maxBytes);
  void PreviousBlock();

  std::vector<Block> blocks_;
  size_t cur_ = 0;     // index of the block in use
  uint8_t* buf_ = nullptr;
  size_t cap_ = 0;
  size_t size_ = 0;    // bytes used in the current block
  size_t below_ = 0;   // bytes used in the blocks before it
  int64_t base_ = 0;
};

// Node kinds. Only their meaning matters: the program never leaves the
// object.
enum Op : uint8_t {
  opEnd = 0,
  opInputStart = 1,
  opInputEnd = 2,
  opAnyChar = 3,
  opAnyOf = 4,
  opAnyBut = 5,
  opBranch = 6,
  opBack = 7,
  opExactly = 8,
  opNothing = 9,
  opStar = 10,
  opPlus = 11,
  opDigit = 12,
  opNotDigit = 13,
  opWordChar = 14,
  opNotWordChar = 15,
  opSpaceChar = 16,
  opNotSpaceChar = 17,
  opBraces = 18,
  opComment = 19,
  opExactlyCI = 20,
  opAnyOfCI = 21,
  opAnyButCI = 22,
  opLoopEntry = 23,
  opLoop = 24,
  opBackRef = 28,
  opBackRefCI = 29,
  opStarLazy = 30,
  opPlusLazy = 31,
  opBracesLazy = 32,
  opLoopLazy = 33,
  opLineStart = 34,
  opLineEnd = 35,
  opAnyExceptLineSep = 36,
  opWordBoundary = 37,
  opNotWordBoundary = 38,
  opOpen = 39,   // + group number 1..14
  opClose = 54,  // + group number 1..14
  // Zero-width marker in front of the body of a '*' or '+' loop whose body
  // can consume nothing although it counts as having width (a back
  // reference to an empty capture, a literal NUL): it remembers where the
  // pass began, so that an empty pass ends the loop instead of repeating.
  opPassMark = 70,
};

struct Node {
  uint8_t op = 0;
  int32_t next = 0;  // relative offset of the next node; 0: none
  int32_t a = 0;     // literal offset, class index, group number, minimum
  int32_t b = 0;     // literal length, maximum
  int32_t c = 0;     // relative offset of a loop body or of a loop exit
  int32_t g = -1;    // state slot of an empty-pass guard; -1: none
  int32_t fs = -1;   // first-character set of a branch; -1: none
};

}  // namespace regex_detail

template <class Traits>
class TRegExprEngine {
 public:
  using Char = typename Traits::Char;
  using String = typename Traits::String;
  using TCaseSwapFunc = Char (*)(Char);

  // Unit-wide defaults copied into every new object. Set them before
  // objects are created on other threads; afterwards they are only read.
  struct TDefaults {
    bool ModifierI = false;
    bool ModifierR = true;
    bool ModifierS = true;
    bool ModifierG = true;
    bool ModifierM = false;
    String SpaceClass = Traits::DefaultSpaceClass();
    String WordClass = Traits::DefaultWordClass();
    String LineBreakChars = Traits::DefaultLineBreakChars();
    String LinePairedSeparator = Traits::DefaultLinePairedSeparator();
    TCaseSwapFunc CaseSwap = &Traits::DefaultCaseSwap;
  };
  static TDefaults& Defaults() {
    static TDefaults defaults;
    return defaults;
  }

  TRegExprEngine();
  virtual ~TRegExprEngine() = default;
  TRegExprEngine(const TRegExprEngine&) = delete;
  TRegExprEngine& operator=(const TRegExprEngine&) = delete;

  // --- settings (plain fields; a change takes effect at the next search) ---
  int32_t Language = 0;  // 1: German error texts, else English
  String SpaceClass;
  String WordClass;
  String LineBreakChars;
  TCaseSwapFunc CaseSwap;
  // Test seam: false turns off every search shortcut (start literal,
  // required literal, anchoring, first-character sets, the look-ahead of
  // simple repetitions), which must never change a result.
  bool UseSearchShortcuts = true;
  // 8-bit engine on UTF-8 text: '.', classes and the class escapes take a
  // whole valid UTF-8 sequence when they match its lead byte (the lead byte
  // decides), and no search starts inside one, so no match and no group
  // ends inside a character. Literal bytes still match byte by byte, and a
  // malformed byte is a character of its own. Changes nothing on a text
  // that is all ASCII. (The UTF-16 engine always takes a surrogate pair
  // whole in these places: see u8_.)
  bool WholeUTF8Chars = false;
  // Limits of one pass and one search (see the constants above); lowered
  // only by tests.
  uint64_t StepBudgetBase = kRegExprStepBudgetBase;
  uint64_t StepBudgetPerChar = kRegExprStepBudgetPerChar;
  size_t MaxBacktrackBytes = kRegExprMaxBacktrackBytes;

  // --- errors ---
  const std::string& ErrorMessage() const { return errorMessage_; }
  int32_t ErrorPos() const { return errorPos_; }
  bool Valid() const { return valid_; }
  virtual void Error(int32_t AErrorID);
  virtual String ErrorText(int32_t AErrorID);

  // --- expression and modifiers ---
  void SetPattern(const String& AExpression);
  const String& Pattern() const { return pattern_; }
  void SetModifierFlag(int32_t AIndex, bool AValue);
  RegExprModifierBits ModifierBits() const { return modifiers_; }
  static bool ModifierLettersToBits(const String& AModifiers, RegExprModifierBits& AModifierBits);
  void SetLinePairedSeparator(const String& AValue);
  String LinePairedSeparator() const;
  void Compile();
  // Compiles when needed (expression, modifiers or separator changed);
  // true when a program exists afterwards.
  bool MakeProgramReady();

  // --- searching ---
  void SetSubject(const String& AInputString);
  // Takes the text over instead of copying it (a large text is not held twice).
  void SetSubject(String&& AInputString);
  const String& Subject() const { return subject_; }
  // Hands the subject back to the caller (no copy); the engine has none
  // afterwards.
  String TakeSubject() {
    hasSubject_ = false;
    for (int i = 0; i < kRegExprSubExprCount; ++i) matchStart_[i] = matchEnd_[i] = -1;
    return std::move(subject_);
  }
  bool HasSubject() const { return hasSubject_; }
  // Exec and SetSubject begin a pass over the subject; ExecFrom and
  // ExecAgain go on with it and draw on its step budget.
  bool Exec(const String& AInputString);
  bool Exec(String&& AInputString);
  bool ExecFrom(int32_t AOffset);
  bool ExecAgain();
  int32_t GroupStart(int32_t AIndex) const;
  int32_t GroupLength(int32_t AIndex) const;
  // Steps the pass over the subject has taken so far.
  uint64_t PassSteps() const { return steps_; }
  // The replacement template expanded with the last match's sub-expressions
  // (KOBRegExprSubstitution.h).
  String ExpandTemplate(const String& ATemplate);

 protected:
  bool GetModifierFlagImpl(int32_t AIndex);

 private:
  using Node = regex_detail::Node;
  using CharSet = regex_detail::CharSet;

  static uint32_t Code(Char c) { return Traits::Code(c); }
  uint32_t At(int64_t p) const { return Code(in_[p]); }
  uint32_t Swap(uint32_t c) const {
    if (CaseSwap == &Traits::DefaultCaseSwap) return AsciiSwap(c);
    // A code point beyond the units (a surrogate pair) has no other case here.
    if (CaseSwap == nullptr || c > Traits::kMaxChar) return c;
    return Code(CaseSwap(Char(c)));
  }
  static uint32_t AsciiSwap(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }

  // compiler
  uint32_t PC(size_t i) const { return Code(pattern_[i]); }
  bool AtPatEnd() const { return parsePos_ >= pattern_.size(); }
  uint32_t Cur() const { return PC(parsePos_); }
  bool CompileError(int32_t code) {
    Error(code);
    return false;
  }
  int32_t Fail(int32_t code) {
    Error(code);
    return -1;
  }
  int32_t Emit(uint8_t op);
  void InsertNode(uint8_t op, int32_t at);
  int32_t NextOf(int32_t i) const { return prog_[i].next ? i + prog_[i].next : -1; }
  void Tail(int32_t p, int32_t val);
  void OpTail(int32_t p, int32_t val);
  int32_t ParseReg(bool paren, int& flags);
  int32_t ParseBranch(int& flags);
  int32_t ParseQuantifiedAtom(int& flags);
  int32_t ParseAtom(int& flags);
  int32_t ParseClass();
  int32_t EmitLiteral(const std::vector<uint32_t>& chars);
  bool ParseHex(uint32_t& value);
  bool IsQuantifierAt(size_t p) const;
  bool BracesAt(size_t p) const;
  bool MayConsumeNothing(int32_t from, int32_t to) const;
  void AddSetFromString(CharSet& set, const String& s) const;
  void FinishProgram(int flags);

  // search
  void PrepareSearchSets();
  size_t ComputeFirstSet(int32_t from, CharSet& out);
  void AddAtomFirst(const Node& n, CharSet& out) const;
  bool Candidate(int32_t branch, int64_t pos) const;
  bool ExecCore(int64_t offset);
  bool Search(int64_t offset);
  bool MatchAt(int64_t start);
  bool TryBranch(int32_t b, int64_t pos, int32_t& scan);
  bool MatchLiteral(const Node& n, int64_t& pos) const;
  bool MatchOne(const Node& atom, uint32_t c) const;
  int64_t CountReps(int32_t atom, int64_t p, int64_t max, int64_t& width);
  // With WholeUTF8Chars on a text with bytes from 0x80 up.
  int64_t UTF8Width(int64_t p) const;
  // UTF-16: a high surrogate at p with a low one after it.
  bool PairAt(int64_t p) const {
    return (At(p) & 0xFC00) == 0xD800 && p + 1 < end_ && (At(p + 1) & 0xFC00) == 0xDC00;
  }
  // Units that one character at p takes (p < end_).
  int64_t Adv(int64_t p) const {
    if constexpr (sizeof(Char) == 1)
      return u8_ && At(p) >= 0xC2 ? UTF8Width(p) : 1;
    else
      return u8_ && PairAt(p) ? 2 : 1;
  }
  // The character at p that '.', classes and class escapes test: on UTF-8
  // text the lead byte, on UTF-16 the code point of a surrogate pair.
  uint32_t CharAt(int64_t p) const {
    const uint32_t c = At(p);
    if constexpr (sizeof(Char) == 1) {
      return c;
    } else {
      if (c < 0xD800 || !u8_ || !PairAt(p)) return c;
      return 0x10000 + ((c - 0xD800) << 10) + (At(p + 1) - 0xDC00);
    }
  }
  // The start of the character that ends at p, not before `from`.
  int64_t PrevChar(int64_t p, int64_t from) const;
  // The end of the character that p lies inside of, or 0.
  int64_t MidCharEnd(int64_t p) const;
  // A repetition whose atom takes characters of varying width.
  bool VarWidth(const Node& atom) const;
  bool Push4(uint8_t tag, int32_t node, int64_t from, int64_t at, int64_t k);
  int64_t CountCharsU8(const Node& atom, int64_t p, int64_t max);
  int RepeatU8(int32_t node, int64_t& pos, int64_t cnt);
  int RepeatAgainU8(uint8_t tag, int64_t& pos, int32_t& scan);
  bool OneMore(int32_t atom, int64_t p, int64_t width) const;
  bool CapturedGroup(int32_t n, int64_t& s, int64_t& e) const;
  // Overwrites a state slot. While no choice is on the stack there is
  // nothing to backtrack to: the slot is only listed, and reset if the try
  // fails; otherwise its old value goes onto the stack.
  bool SetVar(int32_t id, int64_t v) {
    if (choices_ != 0) return SetVarTrailed(id, v);
    if (!untrailedMark_[size_t(id)]) {
      untrailedMark_[size_t(id)] = 1;
      untrailed_.push_back(id);
    }
    vars_[size_t(id)] = v;
    return true;
  }
  bool SetVarTrailed(int32_t id, int64_t v);
  bool Push3(uint8_t tag, int32_t node, int64_t pos, int64_t k, bool withK);
  void ResetUntrailed();
  uint32_t CharOrEnd(int64_t p) const { return p < end_ ? At(p) : 0; }
  // Stops the whole search with ACode.
  void Abort(int32_t ACode);
  bool Step() {
    if (++steps_ <= limit_) return true;
    return Checkpoint();
  }
  // Past limit_: stops the search when the budget is spent or the stop
  // check says so; else sets the next limit. False when stopped.
  bool Checkpoint();
  void NextLimit() {
    limit_ = stop_ != nullptr ? std::min(budget_, askedAt_ + credit_) : budget_;
  }

  // error state
  std::string errorMessage_;
  int32_t errorPos_ = 0;
  bool valid_ = true;
  bool compiling_ = false;

  // expression and program
  String pattern_;
  bool compiled_ = false;
  bool hasProgram_ = false;
  std::vector<Node> prog_;
  std::vector<uint32_t> lits_;
  std::vector<CharSet> classes_;
  size_t parsePos_ = 0;
  int groupCount_ = 1;
  int guardCount_ = 0;
  RegExprModifierBits modifiers_ = 0;
  RegExprModifierBits compileMods_ = 0;
  RegExprModifierBits programMods_ = 0;
  uint32_t startLiteral_ = 0;
  bool anchored_ = false;
  int32_t reqLitOffset_ = -1;
  int32_t reqLitLen_ = 0;
  int32_t startNode_ = 0;
  // The repetition that begins the program (behind opening groups), whose
  // run the search skips after a failed try; -1: none.
  int32_t leadRepNode_ = -1;

  // line separators
  bool pairSet_ = false;
  uint32_t pair1_ = 0;
  uint32_t pair2_ = 0;

  // sets rebuilt when the settings they come from change
  bool setsValid_ = false;
  String setsWord_, setsSpace_, setsLine_;
  TCaseSwapFunc setsSwap_ = nullptr;
  CharSet wordSet_, spaceSet_, lineSet_;
  CharSet startSet_;
  std::vector<CharSet> firstSets_;
  std::vector<uint32_t> visitStamp_;
  uint32_t visitGen_ = 0;

  // input
  String subject_;
  bool hasSubject_ = false;
  int64_t subjectLen_ = 0;
  const Char* in_ = nullptr;
  int64_t end_ = 0;

  // matcher state: slot 0 the number of active counted loops, 1..10 their
  // counters, 11..20 where their last pass began, 21..35 group starts,
  // 36..50 group ends, then one slot per empty-pass guard.
  static constexpr int32_t kVarLoopIdx = 0;
  static constexpr int32_t kVarCounter = 1;
  static constexpr int32_t kVarPassStart = 11;
  static constexpr int32_t kVarStart = 21;
  static constexpr int32_t kVarEnd = 36;
  static constexpr int32_t kVarGuard = 51;
  std::vector<int64_t> vars_;
  int64_t matchStart_[kRegExprSubExprCount];
  int64_t matchEnd_[kRegExprSubExprCount];
  int64_t finalPos_ = 0;
  regex_detail::BacktrackStack stack_;
  // choices on the stack; while there are none, changed slots need no undo
  // entry and are listed in untrailed_ instead
  size_t choices_ = 0;
  std::vector<int32_t> untrailed_;
  std::vector<uint8_t> untrailedMark_;
  // steps of the pass so far, and the budget of the pass
  uint64_t steps_ = 0;
  uint64_t budget_ = 0;
  // the steps at which Checkpoint runs next
  uint64_t limit_ = 0;
  // the stop check asked during this search (null: none), the steps of the
  // pass when it was last asked or the search began, and the steps it
  // allowed from there
  TRegExprStopCheck* stop_ = nullptr;
  uint64_t askedAt_ = 0;
  uint64_t credit_ = 0;
  bool aborted_ = false;
  // characters of more than one unit in this search: whole UTF-8
  // characters (WholeUTF8Chars), or surrogate pairs on the UTF-16 engine;
  // whether the subject has bytes from 0x80 up, or high surrogates (worked
  // out once per subject). Off on other texts, where every character is one
  // unit and the unit-by-unit paths run.
  bool u8_ = false;
  bool highKnown_ = false;
  // UTF-16: whether the program can tell a surrogate pair from two units
  // (see PrepareSearchSets)
  bool pairsMatter_ = true;
  bool hasHigh_ = false;
  // where the repetitions that CountReps counted end
  int64_t repEnd_ = 0;
};
