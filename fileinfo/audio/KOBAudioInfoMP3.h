// MPEG audio files (MP1, MP2, MP3): the ID3v1 tag at the end, the ID3v2 tag at
// the start (further tags right after it are stepped over), and the first
// MPEG audio frame with the values derived from it.
//
// Each class reads one file once through a TFileBytes the caller opened and
// owns; nothing throws. Result codes: 0 read; ID3v1 9 no tag, 6 the file is
// shorter than a tag, 11 a read error; ID3v2 9 no tag, 10 unknown major
// version, 6 the tag runs past the end of the file (or the frames stop at a
// frame that does), 11 a read error or a damaged extended header; MPEG 0 a
// frame was found, 12 none.
//
// Limits against hostile files: frame data is loaded only for the frames the
// frame table names (pictures never), only up to kMaxFrameDataSize bytes per
// frame and kMaxLoadedData bytes per tag, at most kMaxFrames frames are
// listed, at most kMaxID3v2Tags tags are stepped over before the audio, and
// the search for the first frame looks at most kMaxSyncSearch bytes past its
// start. The ID3v1 genre list is a constant table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "fileinfo/common/ByteCursor.h"

// Entry `AIndex` of the ID3v1 genre list (126 names, 12 is empty); empty for
// indexes outside it.
std::string ID3v1GenreName(int32_t AIndex);
inline constexpr int32_t kID3v1GenreCount = 126;

class TID3v1Tag {
 public:
  bool Exists = false;
  std::string Title, Artist, Album, Year, Comment;  // UTF-8, untrimmed
  uint8_t Track = 0;
  uint8_t GenreID = 0;
  bool Version11 = false;

  int32_t ReadFromFile(TFileBytes& AFile);
  std::string GetGenreName() const { return GenreID > 125 ? std::string() : ID3v1GenreName(GenreID); }
  std::string GetTrack() const { return std::to_string(Track); }
};

struct TID3v2Frame {
  std::string ID;      // 3 or 4 characters
  uint32_t Size = 0;   // data bytes as the header gives them
  std::string Header;  // the 6 or 10 header bytes
  std::string Data;    // loaded only for the frames the frame table names
  bool DataLoaded = false;
};

class TID3v2Tag {
 public:
  static constexpr uint32_t kMaxFrames = 4096;
  static constexpr uint32_t kMaxFrameDataSize = 1u << 20;  // larger frames are listed, not loaded
  // Frames past this total are listed, not loaded (frames of up to 1 KiB
  // still load, so that a title after a flood of large frames is kept).
  static constexpr uint64_t kMaxLoadedData = 4u << 20;

  bool Exists = false;
  uint8_t VersionMajor = 3;
  uint8_t VersionRevision = 0;
  bool Unsynchronisation = false, ExtendedHeader = false, Experimental = false, Footer = false;
  int64_t Size = 0;
  int64_t PaddingSize = 0;
  std::vector<TID3v2Frame> Frames;

  int32_t ReadFromFile(TFileBytes& AFile);

  // Frame-table index 0..22 -> the frame id of this tag's version.
  std::string FrameID(int32_t AIndex) const;
  // The decoded, trimmed text of the last frame with the index's id.
  std::string GetFrameText(int32_t AIndex) const;
  std::string Artist() const { return GetFrameText(0); }
  std::string Title() const { return GetFrameText(1); }
  std::string Album() const { return GetFrameText(2); }
  std::string Year() const { return GetFrameText(3); }
  std::string Genre() const;    // with the genre rule
  std::string Comment() const;  // with the comment rule
  std::string Track() const { return GetFrameText(6); }
  std::string PartOfSet() const { return GetFrameText(22); }
};

// Most ID3v2 tags stepped over at the start of a file: some taggers add a
// tag in front of the one already there instead of rewriting it.
inline constexpr uint32_t kMaxID3v2Tags = 64;
// Position after the ID3v2 tags that follow one another from `APos` (`APos`
// when none starts there), at most kMaxID3v2Tags of them; each is stepped
// over by its header's size.
uint64_t SkipID3v2Tags(TFileBytes& AFile, uint64_t APos);

// Text of an ID3v2 text frame: byte 0 the encoding (0 ISO-8859-1 or ANSI,
// 1 UTF-16 with mark, 2 UTF-16BE, 3 UTF-8), then the text; trimmed.
std::string ID3v2DecodeText(std::string_view AData);

struct TMpegFrameHeader {
  int32_t Version = 0, Layer = 0;
  bool Protected = false;
  uint16_t BitRate = 0;
  int32_t SampleRate = 0;
  uint8_t ChannelMode = 0, ModeExtension = 0, CopyrightFlag = 0, OriginalFlag = 0, Emphasis = 0;
  uint8_t Padding = 0;
  uint16_t FrameLength = 0;
  bool Valid = false;
};

// Decodes four header bytes.
TMpegFrameHeader DecodeMpegHeader(const unsigned char* b);

class TMpegInfo {
 public:
  // The first frame is looked for only this far past the start of the scan.
  static constexpr uint64_t kMaxSyncSearch = 1u << 20;

  int64_t FileSize = 0;
  int32_t Version = 0, Layer = 0;
  bool Protected = false;
  uint16_t BitRate = 0;
  int32_t SampleRate = 0;
  uint8_t ChannelMode = 0, ModeExtension = 0, CopyrightFlag = 0, OriginalFlag = 0, Emphasis = 0;
  int32_t FrameCount = 0;
  double Duration = 0;
  bool VBR = false;  // a Xing tag gave the values (an "Info" tag is read as a plain frame)
  bool Found = false;
  int64_t FirstFramePosition = -1;

  // Looks for the first frame from `AStart`.
  int32_t ReadFromFile(TFileBytes& AFile, uint64_t AStart);
  TAudioInfoChannels GetChannels() const { return ChannelMode == 3 ? aicMono : aicStereo; }
};
