// FLAC files, native and in an Ogg container: the stream information, the
// chain of metadata blocks and the Vorbis comments.
//
// TFlacTag reads one file through a TFileBytes (its own or the caller's);
// nothing throws. Codes of ReadFromStream: 0 read; 1 the stream information
// is the only metadata block; 4 the file cannot be opened or is empty; 6 the
// file ends inside its metadata (a block, the vendor text or a comment runs
// past its end; such a file is not read); 7 an Ogg FLAC mapping of another
// major version; 8 no FLAC stream found.
//
// Only the metadata at the start is read, never the audio: pictures,
// padding and other blocks are passed over without loading their data (the
// list of other blocks keeps their headers only), a comment value above
// kMaxCommentValue (or beyond kMaxCommentBytes in all) is passed over, and
// at most kMaxBlocks blocks and
// kMaxComments comments are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "fileinfo/common/OggPages.h"

inline constexpr uint32_t kMaxComments = 10000;
inline constexpr uint32_t kMaxCommentValue = 1u << 20;
// All values of one packet together; past it only values of up to 1 KiB load.
inline constexpr uint64_t kMaxCommentBytes = 4u << 20;
inline constexpr uint32_t kMaxVendorSize = 1u << 16;

// One comment as the comment walker hands it over: the name (upper-cased
// ASCII), the value bytes when they were loaded, and the value's size.
struct TVorbisCommentField {
  std::string Name;
  std::string Value;
  uint64_t ValueSize = 0;
  bool Loaded = false;
};

// Reads a Vorbis comment packet (vendor, count, comments) from `src`. A
// comment without "=" is dropped. Values above kMaxCommentValue, values
// beyond kMaxCommentBytes of loaded values, and those
// named in `skipNames` (upper case) are passed over, not loaded. False when
// the packet runs past the end of the source (what was handed over stays).
bool ReadVorbisCommentPacket(TByteSource& src, std::string& vendor, bool& hasTags,
                             const std::function<void(TVorbisCommentField&&)>& onComment,
                             std::string_view skipName = {});

struct TVorbisComment {
  std::string Name;  // upper-cased
  int32_t Kind = 0;  // 1 text, 0 not split (or too large to load)
  std::string Data;  // the value bytes, UTF-8
  int32_t Index = 0;
  // Kind 1: bytes below 32 other than CR and LF become spaces.
  std::string GetText() const;
};

struct TFlacOtherBlock {
  std::string Header;  // the 4 header bytes
  uint32_t Length = 0;  // data bytes, not kept
};

class TFlacTag {
 public:
  static constexpr uint32_t kMaxBlocks = 1024;

  int32_t FlacKind = 0;
  int64_t FileSize = 0;
  int32_t Channels = 0, SampleRate = 0, BitsPerSample = 0;
  int64_t Samples = 0;
  int64_t AudioStart = 0, AudioSize = 0;
  int32_t BitRate = 0;
  std::string VendorString;
  bool HasTags = false;
  std::vector<TVorbisComment> Comments;
  std::string Album, Artist, Comment, Genre, Title, Date, TrackNumber, DiscNumber;
  // Kept for a rewrite this program does not perform.
  int64_t VorbisPos = 0, VorbisLength = 0;
  int32_t VorbisIndex = -1;
  int64_t PaddingLength = 0;
  int32_t PaddingIndex = -1;
  bool PaddingLast = false, ExtraPadding = false;
  std::vector<TFlacOtherBlock> OtherBlocks;

  void Clear();
  // True when the code is 0, or 1 with valid stream information (a FLAC file
  // with no metadata beyond its stream information is still read).
  bool ReadFromFile(const std::string& AFileName);
  bool ReadFromFile(TFileBytes& AFile);
  int32_t ReadFromStream(TFileBytes& AFile, bool AParseFields = true);
  std::string GetValue(std::string_view AName) const;
  TAudioInfoChannels GetChannels() const;
  double GetDuration() const;
  bool IsValid() const;

 private:
  bool ReadStreamInfo(std::string_view AFortyTwo);  // "fLaC", header, data
  int32_t ReadBlocks(TByteSource& ASource, uint64_t ABase, bool AParseFields);
  bool Signature_ = false;
  int32_t BlockCount_ = 0;
};
