// ASF (Windows Media Audio) files: the stream properties and the tag texts
// from the objects inside the ASF Header Object.
//
// TWMATag reads one file; nothing throws; a file that cannot be read, is
// damaged or fails the plausibility test gives False. Limits: at most
// kMaxObjects objects are walked, each moving the walk forward by its own
// size (at least the 24 bytes of its header; a smaller or larger-than-file
// size ends the walk with what was read), and at most kMaxObjectRead bytes
// of an object are read. Strings keep at most 250 UTF-16 code units.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "fileinfo/common/ByteCursor.h"

class TWMATag {
 public:
  static constexpr uint32_t kMaxObjects = 1000;
  static constexpr uint32_t kMaxObjectRead = 1u << 20;
  static constexpr size_t kMaxStringUnits = 250;

  // The record the header is read into.
  struct TFileData {
    int64_t FileSize = 0;
    int32_t MaxBitRate = 0;
    uint16_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t ByteRate = 0;
    std::array<std::u16string, 8> Texts;  // title, artist, album, track, year, genre, comment, part of set
  };

  bool Valid = false;
  int64_t FileSize = 0;
  uint8_t Channels = 0;
  int32_t SampleRate = 0;
  double Duration = 0;
  int32_t BitRate = 0;
  std::string Title, Artist, Album;
  int32_t Track = 0;
  std::string Year, Genre, Comment, DiscNumber;

  void Clear();
  bool ReadFromFile(const std::string& AFileName);
  bool ReadFromFile(TFileBytes& AFile);
  TAudioInfoChannels GetChannels() const;

 private:
  TFileData Data_;
  void ReadObject(std::string_view AGuid, std::string_view ABody);
};

// The track number of an ASF text: blanks and TABs, a sign, digits, then the
// end or a NUL; anything else (or nothing) gives 0.
int32_t ASFTrackNumber(std::u16string_view AText);
