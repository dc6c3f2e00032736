// The lines of the engine as pieces of one buffer: entering and leaving
// them, and making strings of them for the steps that need strings.
#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/platform/LargeBuffers.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

// Empties a buffer for the next use, giving back a large one.
template <class T>
void Recycle(T& AItems) {
  if (AItems.capacity() * sizeof(AItems[0]) > kMaxRetainedTextBuffer)
    T().swap(AItems);
  else
    AItems.clear();
}

// Room for ACount pieces at once, with the large-page request for a large
// array.
void ReservePieces(std::vector<TMorphexLinePiece>& APieces, size_t ACount) {
  if (APieces.capacity() >= ACount) return;
  std::vector<TMorphexLinePiece>().swap(APieces);
  APieces.reserve(ACount);
  AdviseLargeBuffer(APieces.data(), ACount * sizeof(TMorphexLinePiece));
}

}  // namespace

void TMorphexObj::EnterLineViews() {
  if (TextMode == tmLines) {
    if (FLineViews) return;
    // Lines made by a step on strings: gathered into one buffer.
    // With the write break behind each line, so that leaving the lines
    // joins them where they are.
    const std::string brk = GetWriteLineBreakString();
    size_t total = 0;
    for (const std::string& l : Lines) total += l.size() + brk.size();
    std::string buffer;
    ReserveTextBuffer(buffer, total);
    std::vector<TLinePiece> pieces;
    ReservePieces(pieces, Lines.size());
    for (const std::string& l : Lines) {
      pieces.push_back({buffer.size(), l.size()});
      buffer += l;
      buffer += brk;
    }
    FLineBuffer.swap(buffer);
    FLinePieces.swap(pieces);
    TStrArray().swap(Lines);
    FLineViews = true;
    return;
  }
  SetMode(tmPlainText);
  // Cut as Explode cuts at the read break: n breaks give n + 1 lines, and an
  // empty break leaves the whole text as one line.
  const std::string brk = GetReadLineBreakString();
  FLineBuffer.swap(CurrentText);
  CurrentText.clear();
  const std::string_view text(FLineBuffer);
  FLinePieces.clear();
  if (brk.empty()) {
    FLinePieces.push_back({0, text.size()});
  } else {
    size_t count = 1;
    for (size_t p = 0; (p = text.find(brk, p)) != std::string_view::npos; p += brk.size()) ++count;
    ReservePieces(FLinePieces, count);
    size_t start = 0;
    for (size_t p; (p = text.find(brk, start)) != std::string_view::npos; start = p + brk.size())
      FLinePieces.push_back({start, p - start});
    FLinePieces.push_back({start, text.size() - start});
  }
  TStrArray().swap(Lines);
  TextMode = tmLines;
  FLineViews = true;
}

void TMorphexObj::LinesFromViews() {
  TStrArray lines;
  lines.reserve(FLinePieces.size());
  for (const TLinePiece& p : FLinePieces) lines.emplace_back(PieceText(p));
  Lines.swap(lines);
  DropLineViews();
}

void TMorphexObj::LeaveLineViews(const std::string& ASeparator) {
  const size_t n = FLinePieces.size();
  size_t total = n == 0 ? 0 : ASeparator.size() * (n - 1);
  for (const TLinePiece& p : FLinePieces) total += p.Length;
  if (JoinInPlace(ASeparator, total)) {
    CurrentText.swap(FLineBuffer);
    DropLineViews();
    TStrArray().swap(Lines);
    TextMode = tmPlainText;
    return;
  }
  std::string out;
  ReserveTextBuffer(out, total);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ASeparator;
    out += PieceText(FLinePieces[i]);
  }
  CurrentText.swap(out);
  DropLineViews();
  TStrArray().swap(Lines);
  TextMode = tmPlainText;
}

bool TMorphexObj::JoinInPlace(const std::string& ASeparator, size_t ATotal) {
  // Possible when every line's place in the joined text lies at or before
  // where its bytes are now: each move then only overwrites bytes that were
  // already taken (lines cut from the text and trimmed or dropped, or lines
  // written with the break behind each). No new memory is touched.
  if (ATotal > FLineBuffer.size()) return false;
  const size_t n = FLinePieces.size();
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    const TLinePiece& p = FLinePieces[i];
    if (p.Length > 0 && p.Offset < w) return false;
    w += p.Length + (i + 1 < n ? ASeparator.size() : 0);
  }
  char* d = FLineBuffer.data();
  w = 0;
  for (size_t i = 0; i < n; ++i) {
    const TLinePiece& p = FLinePieces[i];
    if (p.Length > 0 && p.Offset != w) std::memmove(d + w, d + p.Offset, p.Length);
    w += p.Length;
    if (i + 1 < n) {
      std::memcpy(d + w, ASeparator.data(), ASeparator.size());
      w += ASeparator.size();
    }
  }
  FLineBuffer.resize(ATotal);
  return true;
}

void TMorphexObj::DropLineViews() {
  Recycle(FLineBuffer);
  Recycle(FLinePieces);
  FLineViews = false;
}

void TMorphexObj::EndLineFamily() {
  if (!FInStepRun && InLineViews()) LinesFromViews();
}

int32_t TMorphexObj::IndexOfPieceContaining(const std::string& AText) const {
  if (AText.empty()) return -1;
  const size_t n = std::min(FLinePieces.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  for (size_t i = 0; i < n; ++i)
    if (PieceText(FLinePieces[i]).find(AText) != std::string_view::npos) return static_cast<int32_t>(i);
  return -1;
}
