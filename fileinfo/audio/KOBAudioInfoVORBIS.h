// Ogg files carrying Vorbis, Opus, Speex (or Theora): the codec of the first
// logical stream, its identification header, the comment packet, and the
// granule position of the last page for the playing time.
//
// TVorbisTag reads one file through a TFileBytes; nothing throws. Only the
// first pages (headers and comments) and at most the last kLastPageWindow
// bytes are read. A comment value above kMaxCommentValue and every cover
// picture (METADATA_BLOCK_PICTURE) are passed over, not loaded; their size
// is kept for the text. A comment packet that runs past the end of the file
// makes the file not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "fileinfo/common/OggPages.h"

// "512 Byte", "2.00 KB" …: below 1024 bytes the count, else the size in the
// largest unit of 1024 not above it, four significant digits, two decimals.
std::string SizeToText(int64_t ASize);

struct TVorbisTagFrame {
  std::string Name;  // upper-cased
  int32_t Kind = 0;  // 1 text, 2 cover art, 3 binary, 0 none
  std::string Data;  // the value bytes (not loaded for cover art)
  uint64_t Size = 0;  // the value's size in the file
  int32_t Index = 0;
  std::string GetAsText() const;
};

class TVorbisTag {
 public:
  // The last page header is looked for this far before the end.
  static constexpr uint64_t kLastPageWindow = 40964;
  // Pages looked at for a Theora comment header after the second one.
  static constexpr int kMaxTheoraPages = 17;

  int32_t StreamKind = 0;  // 0 none, 1 Vorbis, 2 Opus, 3 Theora, 4 Speex
  bool Loaded = false;
  int64_t FileSize = 0, ID3v2Size = 0, AudioStart = 0;
  int64_t Samples = 0;
  double Duration = 0;
  int32_t BitRate = 0;
  int64_t PageCount = 0;
  std::string VendorString;
  std::string Album, Artist, Comment, Genre, Title, Date, TrackNumber, DiscNumber;
  std::vector<TVorbisTagFrame> Frames;
  // The identification headers as read (zeros when absent).
  std::string VorbisHeader, OpusHeader, SpeexHeader;

  void Clear();
  bool LoadFromFile(const std::string& AFileName);
  bool LoadFromFile(TFileBytes& AFile);
  // 0 read, 65535 not read.
  int32_t LoadFromStream(TFileBytes& AFile);
  std::string GetFrameText(std::string_view AName) const;
  double GetDuration() const;
  int32_t GetSampleRate() const;
  TAudioInfoChannels GetChannels() const;
  // Granule position of the last page (0 when none is found).
  int64_t GetLastGranule(TFileBytes& AFile) const;

 private:
  int32_t VorbisNominal() const;
};
