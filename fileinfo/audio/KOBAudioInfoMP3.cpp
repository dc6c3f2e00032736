/*
 * Reads the three sources of information in an MP3 file: the ID3v1 tag in the last 128 bytes, the
 * ID3v2 tag at the start and the first believable MPEG frame. The three readers are independent;
 * each resets its object, reports a number with 0 for success and leaves the file to the caller.
 * SkipID3v2Tags gives a position behind leading tags, which suits the start argument of
 * TMpegInfo::ReadFromFile. ID3v2 frames are kept as raw bytes while reading and decoded when a
 * getter asks for them, through the frame id table and DecodeRaw.
 */
#include "fileinfo/audio/KOBAudioInfoMP3.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "fileinfo/audio/AudioCommon.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

using namespace audio_common;

// Looked up by position, so inserting or removing an entry renames the genres after it. Entry 12
// is an empty text, so that number gives no name.
constexpr std::array<const char*, kID3v1GenreCount> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progessive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall"};

// Frame ids by frame-table index for versions 2, 3 and 4.
constexpr std::array<std::array<const char*, 3>, 23> kFrameIDs = {{
    {"TP1", "TPE1", "TPE1"}, {"TT2", "TIT2", "TIT2"}, {"TAL", "TALB", "TALB"}, {"TYE", "TYER", "TDRC"},
    {"TCO", "TCON", "TCON"}, {"COM", "COMM", "COMM"}, {"TRK", "TRCK", "TRCK"}, {"ULT", "USLT", "USLT"},
    {"PIC", "APIC", "APIC"}, {"TCM", "TCOM", "TCOM"}, {"TOA", "TOPE", "TOPE"}, {"TCR", "TCOP", "TCOP"},
    {"TEN", "TENC", "TENC"}, {"TLA", "TLAN", "TLAN"}, {"TSS", "TSSE", "TSSE"}, {"TMT", "TMED", "TMED"},
    {"TLE", "TLEN", "TLEN"}, {"TPB", "TPUB", "TPUB"}, {"TOF", "TOFN", "TOFN"}, {"TOL", "TOLY", "TOLY"},
    {"TOR", "TORY", "TDOR"}, {"TOT", "TOAL", "TOAL"}, {"TPA", "TPOS", "TPOS"},
}};
// The picture row of kFrameIDs, which the frame loop keeps from being loaded. It has to follow the
// table when rows move, as do the literal 4 in Genre and 5 in Comment.
constexpr int32_t kPictureIndex = 8;

// Kilobits per second by [MPEG-1 = 0, MPEG-2/2.5 = 1][layer - 1][index].
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// In hertz by [Version - 1][index]. Version 3 stands for MPEG 2.5, whose rates are a quarter of
// those of MPEG-1.
constexpr int32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bytes 127 to 159 are control codes in ISO 8859-1 and unlikely in a title, so a single one makes
// the whole text be decoded with the system's ANSI code page instead.
std::string Latin1OrAnsi(std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 127 && b <= 159) return SingleByteToUTF8(bytes, AnsiCodePage());
  }
  return SingleByteToUTF8(bytes, 88591);
}

std::string UTF16Bytes(std::string_view bytes, bool bigEndian) {
  // Halving the size drops an odd last byte, which keeps the index 2 * i + 1 inside the text.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return UTF16ToUTF8(units);
}

// The numbers are the ID3v2 text encodings; an unknown one gives an empty text. The encoding byte
// itself must already be removed from the text.
std::string DecodeRaw(uint8_t encoding, std::string_view text) {
  switch (encoding) {
    case 0: return Latin1OrAnsi(text);
    case 1: {
      // Too short for a byte order mark and one character, so a text made of the mark alone is
      // empty. Comment relies on this for empty descriptions.
      if (text.size() < 4) return {};
      // The first two bytes are dropped whatever they hold, and anything but FE FF is read as
      // little-endian. With 7 bytes, (7 / 2 - 1) * 2 = 4 bytes are decoded.
      const bool be = static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF;
      return UTF16Bytes(text.substr(2, (text.size() / 2 - 1) * 2), be);
    }
    case 2: return UTF16Bytes(text, true);
    case 3: return ValidUTF8(text);
    default: return {};
  }
}

bool IsFrameIDChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Samples per frame divided by 8, for the Xing bit rate.
int32_t SamplesPerFrameDiv8(int32_t version, int32_t layer) {
  // 384 / 8 = 48 for layer 1, 1152 / 8 = 144 and, for layer 3 of MPEG-2 and 2.5, 576 / 8 = 72.
  if (layer == 1) return 48;
  if (layer == 2 || version == 1) return 144;
  return 72;
}

// Reads the scanned part of the file in growing pieces, so that a file whose
// first frame is at its start costs one small read.
class ScanWindow {
 public:
  ScanWindow(TFileBytes& file, uint64_t start, uint64_t limit) : file_(file), start_(start), limit_(limit) {}
  // Pointer to `n` bytes at absolute position `pos`, or null when they are
  // not in the file (or beyond the window).
  const unsigned char* At(uint64_t pos, size_t n) {
    // Tested in this order so that no unsigned subtraction wraps: pos is known to be at or after
    // start_ before the difference is taken, and the difference to be within limit_ before it is
    // subtracted.
    if (pos < start_ || pos - start_ > limit_ || limit_ - (pos - start_) < n) return nullptr;
    const uint64_t need = pos - start_ + n;
    while (buf_.size() < need && !ended_) {
      // The first piece is 4096 bytes, then the buffer doubles until pieces reach 65536 bytes.
      const size_t chunk = buf_.size() < 4096 ? 4096 : buf_.size() < 65536 ? buf_.size() : 65536;
      std::string piece;
      if (!file_.Read(start_ + buf_.size(), chunk, piece) || piece.empty()) ended_ = true;
      buf_ += piece;
      // A short piece means the end of the file; no further read is tried, and later requests past
      // it give null.
      if (piece.size() < chunk) ended_ = true;
    }
    if (buf_.size() < need) return nullptr;
    // The pointer is good until the next call of At, which may enlarge the buffer and move it. A
    // caller has to finish with one pointer before asking for the next.
    return reinterpret_cast<const unsigned char*>(buf_.data()) + (pos - start_);
  }

 private:
  TFileBytes& file_;
  uint64_t start_, limit_;
  std::string buf_;
  bool ended_ = false;
};

// Whole size of the ID3v2 tag whose first ten bytes are `h` (header, frames
// and footer); 0 when they are no tag header of version 2 to 4.
int64_t ID3v2TagSize(std::string_view h) {
  if (h.size() < 10 || h.compare(0, 3, "ID3") != 0) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(h[i]); };
  if (b(3) < 2 || b(3) > 4) return 0;
  // Seven bits count in each size byte: 00 00 02 01 is 2 * 128 + 1 = 257, and the 10-byte header
  // makes it 267. A version 4 footer adds 10 more.
  const int64_t size = ((int64_t{b(6) & 0x7F} << 21) | (int64_t{b(7) & 0x7F} << 14) |
                        (int64_t{b(8) & 0x7F} << 7) | int64_t{b(9) & 0x7F}) + 10;
  return b(3) == 4 && (b(5) & 0x10) != 0 ? size + 10 : size;
}

}  // namespace

// Passes over tags that follow one another directly, up to kMaxID3v2Tags. The result may lie
// beyond the end of the file when a tag overstates its size, so callers have to compare it with
// the file size.
uint64_t SkipID3v2Tags(TFileBytes& AFile, uint64_t APos) {
  std::string h;
  for (uint32_t n = 0; n < kMaxID3v2Tags; ++n) {
    if (!AFile.ReadExact(APos, 10, h)) break;
    const int64_t size = ID3v2TagSize(h);
    if (size == 0) break;
    APos += static_cast<uint64_t>(size);
  }
  return APos;
}

std::string ID3v1GenreName(int32_t AIndex) {
  return AIndex >= 0 && AIndex < kID3v1GenreCount ? kGenres[static_cast<size_t>(AIndex)] : "";
}

// ---------------------------------------------------------------------------
// ID3v1
// ---------------------------------------------------------------------------

int32_t TID3v1Tag::ReadFromFile(TFileBytes& AFile) {
  *this = TID3v1Tag();
  // A failed read leaves these NUL-filled texts of full field width behind, not empty ones. Code
  // that tests for a missing title has to check Exists or allow for the NULs.
  const std::string nuls(30, '\0');
  Title = Artist = Album = Comment = nuls;
  Year = std::string(4, '\0');
  if (!AFile.IsOpen()) return 11;
  if (AFile.Size() < 128) return 6;
  std::string t;
  // A read that comes up short without an I/O error is reported as a cut-off file, 6, and a real
  // read error as 11.
  if (!AFile.ReadExact(AFile.Size() - 128, 128, t)) return AFile.IOFailed() ? 11 : 6;
  if (t.compare(0, 3, "TAG") != 0) return 9;
  Exists = true;
  // Version 1.1 takes the last two bytes of the comment: a zero at 125 and the track number at
  // 126. Track 0 cannot be told from a plain version 1.0 comment, so it counts as 1.0 and the
  // comment keeps its 30 bytes.
  Version11 = t[125] == '\0' && t[126] != '\0';
  const int32_t ansi = AnsiCodePage();
  Title = SingleByteToUTF8(std::string_view(t).substr(3, 30), ansi);
  Artist = SingleByteToUTF8(std::string_view(t).substr(33, 30), ansi);
  Album = SingleByteToUTF8(std::string_view(t).substr(63, 30), ansi);
  std::string year = SingleByteToUTF8(std::string_view(t).substr(93, 4), ansi);
  while (!year.empty() && static_cast<unsigned char>(year.back()) < 33) year.pop_back();
  Year = year;
  Comment = SingleByteToUTF8(std::string_view(t).substr(97, Version11 ? 28 : 30), ansi);
  Track = Version11 ? static_cast<uint8_t>(t[126]) : 0;
  GenreID = static_cast<uint8_t>(t[127]);
  return 0;
}

// ---------------------------------------------------------------------------
// ID3v2
// ---------------------------------------------------------------------------

std::string ID3v2DecodeText(std::string_view AData) {
  // The first byte is the encoding, so it cannot be read from an empty frame, which is also what a
  // frame that was not loaded looks like.
  if (AData.empty()) return {};
  return Trim33(DecodeRaw(static_cast<uint8_t>(AData[0]), AData.substr(1)));
}

// Depends on VersionMajor, so the tag header must have been read. Row 3, the year, is "TYE" for
// version 2, "TYER" for 3 and "TDRC" for the others.
std::string TID3v2Tag::FrameID(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(kFrameIDs.size())) return {};
  const size_t v = VersionMajor == 2 ? 0 : VersionMajor == 3 ? 1 : 2;
  return kFrameIDs[static_cast<size_t>(AIndex)][v];
}

std::string TID3v2Tag::GetFrameText(int32_t AIndex) const {
  const std::string id = FrameID(AIndex);
  // Searched from the end, so the last of several frames with this id wins, even if its data was
  // not loaded and the text is therefore empty.
  for (auto it = Frames.rbegin(); it != Frames.rend(); ++it)
    if (it->ID == id) return ID3v2DecodeText(it->Data);
  return {};
}

// Turns a genre number in parentheses into its name, and otherwise returns the frame text as it
// is. Text after the number is dropped: "(4)Eurodisco" gives "Disco".
std::string TID3v2Tag::Genre() const {
  const std::string text = GetFrameText(4);
  // Positions counted from 1, 0 when absent: "17)" reads as 17 too.
  const size_t open = text.find('('), close = text.find(')');
  const size_t p = open == std::string::npos ? 0 : open + 1;
  const size_t q = close == std::string::npos ? 0 : close + 1;
  // For "(17)" p is 1 and q is 4, so two characters from index 1 are parsed and give "Rock". With
  // no closing parenthesis q is 0 and the text stays as it is.
  if (p < q) {
    int32_t n = 255;
    if (!TryParseInt32(std::string_view(text).substr(p, q - p - 1), n)) n = 255;
    // Just the low byte counts, so 273 reads as 17. A number that does not parse became 255, which
    // fails the next test and returns the text.
    const uint32_t low = static_cast<uint32_t>(n) & 0xFF;
    if (low < 126) return ID3v1GenreName(static_cast<int32_t>(low));
  }
  return text;
}

// Returns the first comment in file order whose description is empty, so comments that programs
// store under a description of their own do not show up. The data is an encoding byte, three
// language bytes, the description with its terminator, and the text.
std::string TID3v2Tag::Comment() const {
  const std::string id = FrameID(5);
  for (const auto& f : Frames) {
    if (f.ID != id || f.Data.size() < 4) continue;
    const auto enc = static_cast<uint8_t>(f.Data[0]);
    const std::string_view rest = std::string_view(f.Data).substr(4);
    size_t end = std::string_view::npos, termLen = 1;
    if (enc == 1 || enc == 2) {
      termLen = 2;
      // Steps by whole UTF-16 units: 41 00 00 01 holds two zeros side by side, but they belong to
      // two characters and do not end the description.
      for (size_t i = 0; i + 1 < rest.size(); i += 2)
        if (rest[i] == '\0' && rest[i + 1] == '\0') {
          end = i;
          break;
        }
    } else {
      end = rest.find('\0');
    }
    if (end == std::string_view::npos) {
      // No terminator: the description runs to the end, so no comment text.
      if (!DecodeRaw(enc, rest).empty()) continue;
      return {};
    }
    // A description may consist of a byte order mark alone, so emptiness is judged after decoding
    // and not by its length.
    if (!DecodeRaw(enc, rest.substr(0, end)).empty()) continue;
    return Trim33(DecodeRaw(enc, rest.substr(end + termLen)));
  }
  return {};
}

// Codes: 0 read, 6 cut off, 9 no "ID3" at the start, 10 a major version other than 2 to 4, 11 not
// open, a read error or a bad extended header. Frames read before a failure stay in Frames, and
// Exists stays true once the tag header was accepted.
int32_t TID3v2Tag::ReadFromFile(TFileBytes& AFile) {
  *this = TID3v2Tag();
  if (!AFile.IsOpen()) return 11;
  std::string h;
  if (!AFile.Read(0, 10, h)) return 11;
  if (h.size() < 3 || h.compare(0, 3, "ID3") != 0) return 9;
  if (h.size() < 10) return 6;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(h[i]); };
  Size = ID3v2TagSize(h);
  if (Size == 0) return 10;
  VersionMajor = b(3);
  VersionRevision = b(4);
  Exists = true;
  Unsynchronisation = (b(5) & 0x80) != 0;
  // Version 2 gives these two flag bits no such meaning, so they stay false there.
  if (VersionMajor >= 3) {
    ExtendedHeader = (b(5) & 0x40) != 0;
    Experimental = (b(5) & 0x20) != 0;
  }
  Footer = VersionMajor == 4 && (b(5) & 0x10) != 0;
  const uint64_t fileSize = AFile.Size();
  uint64_t pos = 10;
  if (ExtendedHeader) {
    std::string e;
    if (!AFile.Read(pos, 6, e)) return 11;
    if (e.size() < 6) return 6;
    TByteCursor c(e);
    // Version 4 counts the four size bytes in the size, version 3 does not. Of the six bytes read
    // here, 6 or 2 are therefore already covered: a size of 6 ends at 10 + 6 + 0 = 16 in version 4
    // and at 10 + 6 + 4 = 20 in version 3.
    const uint32_t size = VersionMajor == 4 ? c.Synchsafe32() : c.U32BE();
    // A size smaller than the bytes already read cannot be skipped back.
    const uint32_t read = VersionMajor == 4 ? 6 : 2;
    if (c.Failed() || size < read) return 11;
    pos += 6 + (size - read);
  }
  const bool v2 = VersionMajor == 2;
  const size_t headLen = v2 ? 6 : 10;
  const uint64_t tagEnd = static_cast<uint64_t>(Size);
  uint64_t loaded = 0;
  while (pos < tagEnd && pos < fileSize) {
    std::string fh;
    if (!AFile.Read(pos, headLen, fh)) return 11;
    if (fh.size() < headLen) return 6;
    const size_t idLen = v2 ? 3 : 4;
    bool valid = true;
    for (size_t i = 0; i < idLen; ++i) valid = valid && IsFrameIDChar(fh[i]);
    // An id with a character outside 0-9 and A-Z is taken as the start of the padding, which is
    // filled with zero bytes, and ends the frames without an error.
    if (!valid) {
      PaddingSize = Size - static_cast<int64_t>(pos);
      break;
    }
    TByteCursor c(fh);
    c.Skip(idLen);
    uint32_t size;
    if (v2) {
      size = c.U24BE();
    } else if (VersionMajor == 3) {
      size = c.U32BE();
    } else {
      const uint32_t raw = c.U32BE();
      // Version 4 sizes use seven bits per byte: 00 00 02 01 is 257 here, while version 3 reads
      // the same bytes as 513.
      size = ((raw >> 24 & 0x7F) << 21) | ((raw >> 16 & 0x7F) << 14) | ((raw >> 8 & 0x7F) << 7) | (raw & 0x7F);
    }
    const uint64_t dataPos = pos + headLen;
    // A frame that claims more than the file holds is cut off: the tag ends here.
    if (size > fileSize - std::min(dataPos, fileSize)) return 6;
    // The frame limit ends the reading with code 0 and keeps what was gathered.
    if (Frames.size() >= kMaxFrames) break;
    TID3v2Frame f;
    f.ID = fh.substr(0, idLen);
    f.Size = size;
    f.Header = fh;
    // A frame is wanted when its id stands in the table for this tag version, pictures excepted.
    // Others are still listed, with header and size but no data.
    bool wanted = false;
    for (int32_t i = 0; i < static_cast<int32_t>(kFrameIDs.size()); ++i)
      wanted = wanted || (i != kPictureIndex && FrameID(i) == f.ID);
    // Past the budget only short frames still load (a title after a flood).
    if (wanted && size <= kMaxFrameDataSize && (size <= 1024 || size <= kMaxLoadedData - std::min(loaded, kMaxLoadedData))) {
      loaded += size;
      if (!AFile.ReadExact(dataPos, size, f.Data)) return AFile.IOFailed() ? 11 : 6;
      f.DataLoaded = true;
    }
    Frames.push_back(std::move(f));
    pos = dataPos + size;  // at least the header length further
  }
  return 0;
}

// ---------------------------------------------------------------------------
// MPEG frames
// ---------------------------------------------------------------------------

TMpegFrameHeader DecodeMpegHeader(const unsigned char* b) {
  // The four bytes at b must be readable. A rejected header comes back partly filled with Valid
  // false, so callers have to test Valid before using another field.
  TMpegFrameHeader h;
  // The first 11 bits of a frame are ones.
  if (b[0] != 0xFF || b[1] < 0xE0) return h;
  switch ((b[1] >> 3) & 3) {
    case 0: h.Version = 3; break;
    case 2: h.Version = 2; break;
    case 3: h.Version = 1; break;
    default: return h;
  }
  // The layer bits run backwards: 3 is layer 1, 2 is layer 2, 1 is layer 3, and the reserved 0
  // becomes 4.
  h.Layer = 4 - ((b[1] >> 1) & 3);
  if (h.Layer == 4) return h;
  h.Protected = (b[1] & 1) == 0;
  const int bi = b[2] >> 4, si = (b[2] >> 2) & 3;
  // Index 15 and sample rate index 3 are reserved, and the latter would run past the three columns
  // of kSampleRates. Bit rate index 0 means free format and passes with a rate of 0.
  if (bi == 15 || si == 3) return h;
  h.BitRate = kBitRates[h.Version == 1 ? 0 : 1][h.Layer - 1][bi];
  h.SampleRate = kSampleRates[h.Version - 1][si];
  h.Padding = (b[2] >> 1) & 1;
  h.ChannelMode = b[3] >> 6;
  h.ModeExtension = (b[3] >> 4) & 3;
  h.CopyrightFlag = (b[3] >> 3) & 1;
  h.OriginalFlag = (b[3] >> 2) & 1;
  h.Emphasis = b[3] & 3;
  if (h.Layer == 2) {
    const uint16_t r = h.BitRate;
    const bool monoOnly = r == 32 || r == 48 || r == 56 || r == 80;
    const bool notMono = r == 224 || r == 256 || r == 320 || r == 384;
    if ((monoOnly && h.ChannelMode != 3) || (notMono && h.ChannelMode == 3)) return h;
  }
  uint32_t len;
  // MPEG-1 layer 3 at 128 kb/s and 44100 Hz gives 144000 * 128 / 44100 = 417 bytes, 418 with
  // padding. Layer 1 counts in slots of 4 bytes, so its padding adds 4.
  if (h.Layer == 1)
    len = (12000u * h.BitRate / static_cast<uint32_t>(h.SampleRate) + h.Padding) * 4;
  else if (h.Layer == 2 || h.Version == 1)
    len = 144000u * h.BitRate / static_cast<uint32_t>(h.SampleRate) + h.Padding;
  else
    len = 72000u * h.BitRate / static_cast<uint32_t>(h.SampleRate) + h.Padding;
  // The longest frame, layer 2 at 160 kb/s and 8000 Hz with padding, has 2881 bytes, so the
  // narrowing loses nothing and two such frames fit in kTail.
  h.FrameLength = static_cast<uint16_t>(len);
  h.Valid = h.FrameLength != 0;
  return h;
}

// Returns 0 at the first position where two full headers and a third sync follow one another at
// the computed distances, otherwise 12 with the fields at their defaults. The chain is needed
// because a sync pattern also turns up by chance in other data.
int32_t TMpegInfo::ReadFromFile(TFileBytes& AFile, uint64_t AStart) {
  *this = TMpegInfo();
  if (!AFile.IsOpen()) return 12;
  const uint64_t size = AFile.Size();
  FileSize = static_cast<int64_t>(size);
  // Room past the last candidate for its two following headers.
  constexpr uint64_t kTail = 8192;
  ScanWindow win(AFile, AStart, kMaxSyncSearch + kTail);
  // p < size comes first, so that size - p cannot wrap when AStart lies beyond the end of the
  // file.
  for (uint64_t p = AStart; p < size && size - p > 3 && p - AStart < kMaxSyncSearch; ++p) {
    const unsigned char* b = win.At(p, 4);
    if (!b) break;
    const TMpegFrameHeader h = DecodeMpegHeader(b);
    if (!h.Valid) continue;
    const uint64_t len = h.FrameLength;
    if (!(size - p > len + 3)) continue;
    // Xing tag after the side information. Only "Xing" counts: the "Info"
    // tag that encoders put into constant-rate files is no rate summary. Its
    // frame holds no sound and may have a larger rate than the stream (a
    // 32 kb/s frame is too small for the tag), so it is passed over and the
    // next frame's header gives the rate and the duration.
    uint32_t xingFrames = 0;
    bool xing = false;
    // The 4 header bytes plus the layer 3 side information: 32 bytes for MPEG-1 stereo, 17 for
    // MPEG-1 mono and MPEG-2 stereo, 9 for MPEG-2 mono.
    const uint64_t side = h.Version == 1 ? (h.ChannelMode == 3 ? 21 : 36) : (h.ChannelMode == 3 ? 13 : 21);
    if (const unsigned char* x = win.At(p + side, 12); x && x[0] == 'X' && x[1] == 'i' && x[2] == 'n' && x[3] == 'g') {
      xing = true;
      // The lowest flag bit tells that a frame count follows. Without it xingFrames stays 0 and
      // the candidate is dropped further down.
      if (x[7] & 1) xingFrames = (uint32_t{x[8]} << 24) | (uint32_t{x[9]} << 16) | (uint32_t{x[10]} << 8) | x[11];
    } else if (x && x[0] == 'I' && x[1] == 'n' && x[2] == 'f' && x[3] == 'o') {
      // One less than the frame length, because the loop adds 1 before it looks at the next frame.
      p += len - 1;
      continue;
    }
    const unsigned char* n = win.At(p + len, 4);
    if (!n) continue;
    const TMpegFrameHeader h2 = DecodeMpegHeader(n);
    if (!h2.Valid) continue;
    const uint64_t third = p + len + h2.FrameLength;
    if (!(third < size && size - third > 1)) continue;
    const unsigned char* t = win.At(third, 2);
    if (!t || t[0] != 0xFF || t[1] < 0xE0) continue;
    // Values of this candidate; a 0 divisor drops it.
    uint16_t bitRate;
    double duration;
    int32_t frames;
    if (xing) {
      if (xingFrames == 0) continue;
      const double bytes = static_cast<double>(size - p - len);
      const double f = static_cast<double>(xingFrames) * SamplesPerFrameDiv8(h.Version, h.Layer);
      // The average rate, from bytes per sample: 4,800,000 bytes in 10000 MPEG-1 frames at 44100
      // Hz give 44.1 * 4800000 / (10000 * 144) = 147 kb/s. The Xing frame itself is left out of
      // the bytes.
      bitRate = static_cast<uint16_t>(static_cast<uint64_t>(Trunc64(h.SampleRate / 1000.0 * bytes / f)));
      if (bitRate == 0) continue;
      duration = bytes * 8 / (bitRate * 1000.0);
      frames = static_cast<int32_t>(xingFrames > 0x7FFFFFFFu ? 0x7FFFFFFF : xingFrames);
    } else {
      // A free-format header with padding has a length of 1 and counts as valid, so its rate of 0
      // is caught here before the division.
      if (h.BitRate == 0) continue;
      bitRate = h.BitRate;
      // An estimate that takes the first frame's length for the rest of the file, so tags at the
      // end are counted as sound.
      const int64_t count = static_cast<int64_t>((size - p) / len);
      frames = static_cast<int32_t>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
      duration = static_cast<double>(size - p) * 8 / (bitRate * 1000.0);
    }
    // The object is filled once the candidate has passed every test, so a dropped one leaves no
    // trace.
    Version = h.Version;
    Layer = h.Layer;
    Protected = h.Protected;
    SampleRate = h.SampleRate;
    ChannelMode = h.ChannelMode;
    ModeExtension = h.ModeExtension;
    CopyrightFlag = h.CopyrightFlag;
    OriginalFlag = h.OriginalFlag;
    Emphasis = h.Emphasis;
    BitRate = bitRate;
    VBR = xing;
    Duration = duration;
    FrameCount = frames;
    Found = true;
    FirstFramePosition = static_cast<int64_t>(p);
    return 0;
  }
  return 12;
}
