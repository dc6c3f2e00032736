/*
 * Tells the codec of an Ogg file from its opening pages, collects the comments and works out
 * playing time and bit rate. LoadFromStream drives it: the first page gives the identification
 * header, a later one the comments, and the tail of the file the last granule position. The
 * headers are kept as raw bytes that GetSampleRate, GetChannels and GetDuration decode on demand
 * by StreamKind, so these give zero or unknown before a load. The named texts are copied out of
 * Frames at the end.
 */
#include "fileinfo/audio/KOBAudioInfoVORBIS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fileinfo/audio/AudioCommon.h"
#include "fileinfo/audio/KOBAudioInfoFLAC.h"
#include "foundation/platform/FormatSettings.h"

namespace {

using namespace audio_common;

constexpr size_t kVorbisHeaderSize = 30, kOpusHeaderSize = 19, kSpeexHeaderSize = 80;

// A read that fails gives 0, so a header that was never filled in yields zero for its values.
uint32_t LE32At(const std::string& s, size_t pos) {
  TByteCursor c(s);
  c.Seek(pos);
  const uint32_t v = c.U32LE();
  return c.Failed() ? 0 : v;
}

uint8_t ByteAt(const std::string& s, size_t pos) { return pos < s.size() ? static_cast<uint8_t>(s[pos]) : 0; }

}  // namespace

std::string SizeToText(int64_t ASize) {
  if (ASize < 1024) return std::to_string(ASize) + " Byte";
  static const char* const kUnits[] = {" KB", " MB", " GB", " TB", " PB", " EB", " ZB", " YB"};
  double v = static_cast<double>(ASize);
  int unit = -1;
  // The size is at least 1024 here, so the loop runs at least once and unit ends as a valid index:
  // 1536 becomes 1.5 with unit 0, shown as 1.50 KB.
  while (v >= 1024 && unit < 7) {
    v /= 1024;
    ++unit;
  }
  // Four significant digits, shown with two decimals.
  const int intDigits = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
  // Three digits before the point leave one after it: 123.456 is scaled by 10, rounded to 1235 and
  // printed as 123.50.
  const double scale = std::pow(10.0, intDigits >= 4 ? 0 : std::min(2, 4 - intDigits));
  v = std::nearbyint(v * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  const size_t dot = s.find('.');
  if (dot != std::string::npos) s[dot] = FormatSettings().DecimalSeparator;
  return s + kUnits[unit];
}

std::string TVorbisTagFrame::GetAsText() const {
  switch (Kind) {
    case 1: return ValidUTF8(Data);
    case 2: return "COVER ART BINARY " + SizeToText(static_cast<int64_t>(Size));
    case 3: return "BINARY " + SizeToText(static_cast<int64_t>(Size));
    default: return {};
  }
}

void TVorbisTag::Clear() { *this = TVorbisTag(); }

bool TVorbisTag::LoadFromFile(const std::string& AFileName) {
  // Cleared here as well, so that a file that cannot be opened leaves nothing from the previous
  // one.
  Clear();
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  return LoadFromFile(f);
}

bool TVorbisTag::LoadFromFile(TFileBytes& AFile) { return LoadFromStream(AFile) == 0; }

std::string TVorbisTag::GetFrameText(std::string_view AName) const {
  // Stored names are upper-cased, so this makes the lookup ignore ASCII case. With duplicate names
  // the first comment wins.
  const std::string name = UpperASCII(AName);
  for (const auto& f : Frames)
    if (f.Name == name) return f.GetAsText();
  return {};
}

int32_t TVorbisTag::VorbisNominal() const { return static_cast<int32_t>(LE32At(VorbisHeader, 20)); }

int32_t TVorbisTag::GetSampleRate() const {
  switch (StreamKind) {
    case 1: return static_cast<int32_t>(LE32At(VorbisHeader, 12));
    case 2: return static_cast<int32_t>(LE32At(OpusHeader, 12));
    case 4: return static_cast<int32_t>(LE32At(SpeexHeader, 36));
    default: return 0;
  }
}

TAudioInfoChannels TVorbisTag::GetChannels() const {
  switch (StreamKind) {
    case 1: return ChannelsFromCount(ByteAt(VorbisHeader, 11));
    case 2: return ChannelsFromCount(ByteAt(OpusHeader, 9));
    case 4: return ChannelsFromCount(static_cast<int32_t>(LE32At(SpeexHeader, 48)));
    case 3: return aicMultiChannel;
    default: return aicUnknown;
  }
}

double TVorbisTag::GetDuration() const {
  if (Samples <= 0) return 0;  // no granule: no playing time, whatever the codec
  const double s = static_cast<double>(Samples);
  switch (StreamKind) {
    case 1: {
      // A rate above the signed range turns negative in the cast, so the test for a positive rate
      // catches it along with zero.
      const int32_t rate = GetSampleRate();
      return rate > 0 ? s / rate : 0;
    }
    // Opus granules count 48 kHz samples whatever input rate the header states: 96000 is 2
    // seconds.
    case 2: return s / 48000;
    case 4: {
      const int32_t rate = GetSampleRate();
      return rate > 0 ? s / rate : 0;
    }
    default: return 0;
  }
}

int64_t TVorbisTag::GetLastGranule(TFileBytes& AFile) const {
  const uint64_t size = AFile.Size();
  if (size < 4) return 0;
  const uint64_t from = size > kLastPageWindow ? size - kLastPageWindow : 0;
  std::string tail;
  if (!AFile.Read(from, static_cast<size_t>(size - from), tail) || tail.size() < 4) return 0;
  // Backwards from the last place a page could start; a page header cut off
  // before its granule position is passed over for the one before it.
  for (size_t i = tail.size() - 4 + 1; i-- > 0;) {
    if (tail.compare(i, 4, "OggS") != 0) continue;
    // The granule position takes bytes 6 to 13 of the page header, so 14 bytes must be present.
    if (tail.size() - i < 14) continue;
    TByteCursor c(std::string_view(tail).substr(i + 6, 8));
    // A granule of all ones becomes -1 in the cast, which GetDuration takes as no playing time.
    return static_cast<int64_t>(c.U64LE());
  }
  return 0;
}

int32_t TVorbisTag::LoadFromStream(TFileBytes& AFile) {
  Clear();
  if (!AFile.IsOpen()) return 65535;
  FileSize = static_cast<int64_t>(AFile.Size());
  ID3v2Size = static_cast<int64_t>(ID3v2SizeAtStart(AFile));
  TOggPageReader pages(AFile, static_cast<uint64_t>(ID3v2Size));
  std::string first, second;
  if (!pages.NextPage(&first)) return 65535;
  AudioStart = static_cast<int64_t>(pages.Pos());
  if (!pages.NextPage(&second)) return 65535;
  size_t signature = 0;
  auto header = [&](size_t n) {
    // Padding a short page with zeros keeps the fixed offsets the getters read inside the string.
    std::string h = first.substr(0, n);
    h.resize(n, '\0');
    return h;
  };
  // signature counts the bytes in front of the vendor string. Speex comments have no such prefix,
  // so it stays 0 there and the codec is told from the first page instead.
  if (second.compare(0, 8, "OpusTags") == 0) {
    StreamKind = 2;
    OpusHeader = header(kOpusHeaderSize);
    signature = 8;
  } else if (second.compare(0, 7, "\x03" "vorbis") == 0) {
    StreamKind = 1;
    VorbisHeader = header(kVorbisHeaderSize);
    signature = 7;
  } else if (first.compare(0, 7, "Speex  ") == 0) {
    StreamKind = 4;
    SpeexHeader = header(kSpeexHeaderSize);
  } else {
    // A video-only file has the Theora comment header on its second page;
    // in a multiplexed one the other streams' first pages come before it.
    for (int i = 0; second.compare(0, 7, "\x81" "theora") != 0; ++i) {
      second.clear();
      if (i == kMaxTheoraPages || !pages.NextPage(&second)) return 65535;
    }
    StreamKind = 3;
    signature = 7;
  }
  TOggDataStream data(pages);
  // The page with the comments has already been taken from the reader, so what follows its
  // signature is handed to the stream first.
  data.Prime(second.substr(signature));
  bool hasTags = false;
  const bool complete = ReadVorbisCommentPacket(
      data, VendorString, hasTags,
      [&](TVorbisCommentField&& f) {
        // Comments past the limit are dropped without stopping the reader.
        if (Frames.size() >= kMaxComments) return;
        TVorbisTagFrame fr;
        fr.Name = std::move(f.Name);
        fr.Size = f.ValueSize;
        fr.Index = static_cast<int32_t>(Frames.size());
        // Cover art is told by its name before Loaded is looked at. Another value that was not
        // loaded keeps Kind 0 and gives an empty text.
        if (fr.Name == "METADATA_BLOCK_PICTURE") {
          fr.Kind = 2;
        } else if (f.Loaded) {
          fr.Kind = 1;
          fr.Data = std::move(f.Value);
        }
        Frames.push_back(std::move(fr));
      },
      "METADATA_BLOCK_PICTURE");
  if (!complete) {
    // Loaded stays false, but StreamKind and the header strings keep what was read.
    Frames.clear();
    return 65535;
  }
  Loaded = true;
  AudioStart = static_cast<int64_t>(pages.Pos());
  PageCount = pages.PageCount();
  if (StreamKind != 3) {
    Samples = GetLastGranule(AFile);
    Duration = GetDuration();
    // The nominal rate is in bits per second. Without a positive one the average is taken, and
    // dividing bytes per second by 125 gives kbit/s: 480000 bytes in 30 seconds are 16000 per
    // second, so 128.
    const int32_t nominal = StreamKind == 1 ? VorbisNominal() : 0;
    if (nominal > 0)
      BitRate = nominal / 1000;
    else if (Duration > 0)
      BitRate = RoundEven32(static_cast<double>(FileSize - AudioStart) / Duration / 125);
  }
  Album = GetFrameText("ALBUM");
  Artist = GetFrameText("ARTIST");
  Comment = GetFrameText("COMMENT");
  Genre = GetFrameText("GENRE");
  Title = GetFrameText("TITLE");
  Date = GetFrameText("DATE");
  TrackNumber = GetFrameText("TRACKNUMBER");
  DiscNumber = GetFrameText("DISCNUMBER");
  return 0;
}
