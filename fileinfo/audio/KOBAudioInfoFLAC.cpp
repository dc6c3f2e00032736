/*
 * Reads the metadata at the front of a FLAC stream, native or inside Ogg, and derives duration,
 * bit rate and the common text fields from it. ReadFromStream clears the object, finds the stream
 * behind an ID3v2 tag, decodes the stream information and hands the rest to ReadBlocks, which
 * walks the block chain through small byte sources that count and limit what is consumed. Comments
 * go through ReadVorbisCommentPacket, a walker with a callback that knows nothing of TFlacTag. The
 * text fields are looked up last, because GetValue searches the comments gathered by the walk.
 */
#include "fileinfo/audio/KOBAudioInfoFLAC.h"

#include <algorithm>

#include "fileinfo/audio/AudioCommon.h"

namespace {

using namespace audio_common;

// A comment's name is looked for in its first bytes only.
constexpr size_t kNameWindow = 4096;

// A TByteSource that counts what was consumed (the file position after the
// metadata is the start of the audio).
class CountingSource : public TByteSource {
 public:
  // Holds a reference, so the wrapped source has to outlive this object.
  explicit CountingSource(TByteSource& src) : src_(src) {}
  bool Read(size_t count, std::string& out) override {
    const bool ok = src_.Read(count, out);
    // A failed read is not counted, so Pos() stays at the last position reached with success.
    if (ok) pos_ += count;
    return ok;
  }
  bool Skip(uint64_t count) override {
    const bool ok = src_.Skip(count);
    if (ok) pos_ += count;
    return ok;
  }
  uint64_t Pos() const { return pos_; }

 private:
  TByteSource& src_;
  uint64_t pos_ = 0;
};

// At most `limit` bytes of another source.
class LimitedSource : public TByteSource {
 public:
  LimitedSource(TByteSource& src, uint64_t limit) : src_(src), left_(limit) {}
  bool Read(size_t count, std::string& out) override {
    // The limit is tested first, so a request larger than what is left fails without touching the
    // source below, and SkipRest can still find the end of the block.
    if (count > left_ || !src_.Read(count, out)) return false;
    left_ -= count;
    return true;
  }
  bool Skip(uint64_t count) override {
    if (count > left_ || !src_.Skip(count)) return false;
    left_ -= count;
    return true;
  }
  // Passes over what is left; false when the source ends first.
  bool SkipRest() {
    const uint64_t n = left_;
    left_ = 0;
    return src_.Skip(n);
  }

 private:
  TByteSource& src_;
  uint64_t left_;
};

}  // namespace

bool ReadVorbisCommentPacket(TByteSource& src, std::string& vendor, bool& hasTags,
                             const std::function<void(TVorbisCommentField&&)>& onComment,
                             std::string_view skipName) {
  std::string b;
  if (!src.Read(4, b)) return false;
  uint32_t len = TByteCursor(b).U32LE();
  // The vendor text keeps its former value when the length is 0 or above kMaxVendorSize.
  if (len > 0) {
    if (len <= kMaxVendorSize) {
      if (!src.Read(len, b)) return false;
      vendor = ValidUTF8(b);
    } else if (!src.Skip(len)) {
      return false;
    }
  }
  if (!src.Read(4, b)) return false;
  const uint32_t count = TByteCursor(b).U32LE();
  // Set from the stated count before a comment has been read, so it is true even when the packet
  // then ends early.
  hasTags = count > 0;
  uint64_t loaded = 0;
  for (uint32_t i = 0; i < count && i < kMaxComments; ++i) {
    if (!src.Read(4, b)) return false;
    len = TByteCursor(b).U32LE();
    if (len == 0) continue;
    // The name comes first: read a window, then the value or pass over it.
    const size_t head = len < kNameWindow ? len : kNameWindow;
    std::string text;
    if (!src.Read(head, text)) return false;
    // A name longer than the window leaves eq at npos; the comment is then passed over and not
    // handed to the callback.
    const size_t eq = text.find('=');
    TVorbisCommentField f;
    if (eq != std::string::npos) {
      f.Name = UpperASCII(text.substr(0, eq));
      // For "TITLE=Hello" len is 11 and eq is 5, which leaves 5 value bytes.
      f.ValueSize = len - eq - 1;
    }
    const uint64_t rest = len - head;
    // With 4 MiB less 100 bytes already loaded, a value of 2000 bytes is passed over but one of
    // 500 still loads. std::min keeps the subtraction from wrapping once short values have pushed
    // loaded past the budget.
    const bool load = eq != std::string::npos && f.ValueSize <= kMaxCommentValue &&
                      (f.ValueSize <= 1024 || f.ValueSize <= kMaxCommentBytes - std::min(loaded, kMaxCommentBytes)) &&
                      f.Name != skipName;
    if (load) {
      loaded += f.ValueSize;
      std::string more;
      if (rest > 0 && !src.Read(static_cast<size_t>(rest), more)) return false;
      f.Value = text.substr(eq + 1) + more;
      f.Loaded = true;
    } else if (rest > 0 && !src.Skip(rest)) {
      return false;
    }
    // Called for values that were not loaded too, so the receiver can still list them by name.
    if (eq != std::string::npos) onComment(std::move(f));
  }
  return true;
}

std::string TVorbisComment::GetText() const {
  if (Kind != 1) return {};
  std::string s = Data;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') c = ' ';
  return ValidUTF8(s);
}

void TFlacTag::Clear() { *this = TFlacTag(); }

bool TFlacTag::ReadFromFile(const std::string& AFileName) {
  Clear();
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  return ReadFromFile(f);
}

bool TFlacTag::ReadFromFile(TFileBytes& AFile) {
  const int32_t code = ReadFromStream(AFile, true);
  return code == 0 || (code == 1 && IsValid());
}

// The comment walker stored the names in upper case, so the lookup ignores ASCII case. Among
// duplicates the first one with loaded text wins.
std::string TFlacTag::GetValue(std::string_view AName) const {
  const std::string name = UpperASCII(AName);
  for (const auto& c : Comments)
    if (c.Kind == 1 && c.Name == name) return c.GetText();
  return {};
}

TAudioInfoChannels TFlacTag::GetChannels() const {
  if (!IsValid()) return aicUnknown;
  return ChannelsFromCount(Channels);
}

double TFlacTag::GetDuration() const {
  return IsValid() && SampleRate > 0 ? static_cast<double>(Samples) / SampleRate : 0;
}

// A sample count of 0, which FLAC uses for an unknown length, also makes the stream invalid, as
// neither duration nor bit rate could be derived from it.
bool TFlacTag::IsValid() const {
  return (FlacKind == 1 || FlacKind == 2) && Signature_ && Channels > 0 && SampleRate > 0 && BitsPerSample > 0 &&
         Samples > 0;
}

// Needs the full 42 bytes, since h[4] is read without a length check.
bool TFlacTag::ReadStreamInfo(std::string_view h) {
  TByteCursor c(h);
  Signature_ = c.Peek("fLaC");
  // Passes the signature, the block header and ten bytes of block and frame sizes. The next fields
  // are packed across byte borders: 0A C4 42 F0 gives 0xAC44 = 44100 Hz, 2 channels (stored as 1)
  // and 16 bits (stored as 15).
  c.Seek(18);
  const uint32_t b18 = c.U8(), b19 = c.U8(), b20 = c.U8(), b21 = c.U8();
  SampleRate = static_cast<int32_t>((b18 << 12) | (b19 << 4) | (b20 >> 4));
  Channels = static_cast<int32_t>(((b20 >> 1) & 7) + 1);
  BitsPerSample = static_cast<int32_t>(((b20 & 1) << 4 | (b21 >> 4)) + 1);
  Samples = c.U32BE();  // the high 4 bits of the 36-bit count are left out
  return (static_cast<unsigned char>(h[4]) & 0x80) != 0;  // flagged last
}

// Returns 6 when the source runs out inside a block, otherwise 0. ABase is the file position of
// the source's first byte; the Ogg caller passes 0, so VorbisPos then counts within the page data
// and not within the file.
int32_t TFlacTag::ReadBlocks(TByteSource& ASource, uint64_t ABase, bool AParseFields) {
  CountingSource src(ASource);
  std::string h;
  for (;;) {
    // A stop here, or at a type above 6, leaves AudioStart as the caller set it.
    if (BlockCount_ >= static_cast<int32_t>(kMaxBlocks)) return 0;
    if (!src.Read(4, h)) return 6;
    const auto type = static_cast<unsigned char>(h[0]) & 0x7F;
    const bool last = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
    const uint32_t length = TByteCursor(std::string_view(h).substr(1)).U24BE();
    // The stream information was counted as block 0, so the first block read here gets index 1.
    const int32_t index = BlockCount_++;
    if (length > 0) {
      if (type == 4) {
        // Minus 4 to point at the block header: without an ID3v2 tag and with the comments right
        // after the stream information, 42 + 4 - 4 = 42.
        VorbisPos = static_cast<int64_t>(ABase + src.Pos() - 4);
        VorbisLength = length;
        VorbisIndex = index;
        // The comments are read within the block's length; one that runs
        // past it ends them with what was read.
        LimitedSource block(src, length);
        ReadVorbisCommentPacket(block, VendorString, HasTags, [&](TVorbisCommentField&& f) {
          TVorbisComment vc;
          vc.Name = std::move(f.Name);
          vc.Index = static_cast<int32_t>(Comments.size());
          // Without parsing, the names and their order are kept but Kind stays 0, and GetValue
          // finds nothing.
          if (AParseFields && f.Loaded) {
            vc.Kind = 1;
            vc.Data = ValidUTF8(f.Value);
          }
          Comments.push_back(std::move(vc));
        });
        // Brings the source to the end of the block even when the comments broke off or were
        // shorter than it, because the next block header is expected there.
        if (!block.SkipRest()) return 6;
      } else if (type == 1 && PaddingIndex < 0) {
        PaddingLength = length;
        PaddingIndex = index;
        PaddingLast = last;
        if (!src.Skip(length)) return 6;
      } else if (type > 6) {
        return 0;
      } else if (type == 6) {
        if (!src.Skip(length)) return 6;
      } else {
        // Type 1 gets here when a first padding block has already been recorded.
        if (type == 1) ExtraPadding = true;
        OtherBlocks.push_back({h, length});
        if (!src.Skip(length)) return 6;
      }
    } else if (type > 6) {
      return 0;
    }
    if (last) {
      AudioStart = static_cast<int64_t>(ABase + src.Pos());
      return 0;
    }
  }
}

int32_t TFlacTag::ReadFromStream(TFileBytes& AFile, bool AParseFields) {
  Clear();
  int32_t code = 65535;
  if (!AFile.IsOpen() || AFile.Size() == 0) return 4;
  FileSize = static_cast<int64_t>(AFile.Size());
  const uint64_t id3 = ID3v2SizeAtStart(AFile);
  std::string head;
  if (!AFile.Read(id3, 42, head)) return 4;
  if (head.size() >= 4 && head.compare(0, 4, "fLaC") == 0) {
    if (head.size() < 42) return 6;
    FlacKind = 1;
    const bool last = ReadStreamInfo(head);
    BlockCount_ = 1;
    AudioStart = static_cast<int64_t>(id3 + 42);
    if (last) {
      code = 1;
    } else {
      TFileRangeSource src(AFile, id3 + 42, AFile.Size());
      code = ReadBlocks(src, id3 + 42, AParseFields);
    }
  } else {
    TOggPageHeader first;
    if (!ReadOggPageHeader(AFile, id3, first)) return 8;
    std::string m;
    // The first Ogg page has a 27-byte header and one segment entry, so its packet starts at 28: 9
    // bytes of mapping header, then the same 42 bytes as at the start of a native file.
    if (!AFile.ReadExact(id3 + 28, 51, m)) return 8;
    const bool mapping = static_cast<unsigned char>(m[0]) == 0x7F && m.compare(1, 4, "FLAC") == 0 &&
                         m.compare(9, 4, "fLaC") == 0;
    if (!mapping) return static_cast<unsigned char>(m[5]) != 1 ? 7 : 8;
    if (static_cast<unsigned char>(m[5]) != 1) return 7;
    FlacKind = 2;
    const bool last = ReadStreamInfo(std::string_view(m).substr(9));
    BlockCount_ = 1;
    const uint64_t firstEnd = id3 + first.HeaderSize + first.DataSize;
    AudioStart = static_cast<int64_t>(firstEnd);
    if (last) {
      code = 1;
    } else {
      TOggPageReader pages(AFile, firstEnd);
      TOggDataStream data(pages);
      code = ReadBlocks(data, 0, AParseFields);
      // Replaces the position that ReadBlocks counted inside the page data with one in the file.
      AudioStart = static_cast<int64_t>(pages.Pos());
    }
  }
  // Leaves before the derived values and text fields are set, though comments already gathered
  // stay in Comments.
  if (code == 6) return code;
  if (IsValid()) {
    AudioSize = FileSize - AudioStart;
    const double duration = GetDuration();
    // Bytes to kb/s: 30,000,000 bytes over 240 seconds give 30000 * 8 / 240 = 1000.
    BitRate = duration > 0 ? RoundEven32(static_cast<double>(FileSize - AudioStart) / 1000.0 * 8 / duration) : 0;
  } else if (code == 65535) {
    code = 8;
  }
  Album = GetValue("ALBUM");
  Artist = GetValue("ARTIST");
  Comment = GetValue("COMMENT");
  Genre = GetValue("GENRE");
  Title = GetValue("TITLE");
  Date = GetValue("DATE");
  TrackNumber = GetValue("TRACKNUMBER");
  DiscNumber = GetValue("DISCNUMBER");
  return code;
}
