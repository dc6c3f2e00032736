// APE tags (versions 1.0 and 2.0) at the end of a file: the items and eight
// field values. The base of the WavPack and Monkey's Audio readers.
//
// ReadFromStream codes: 0 read; 1 no "APETAGEX" where the footer should be;
// 9 the footer is cut off; 8 a version other than 1000 and 2000; 7 an item
// whose value does not fit in the tag (reading stops, the eight values stay
// empty); 65535 any other damage (a tag size that does not fit in the file,
// a key without its end, a read error). Nothing throws.
//
// Limits: at most kMaxItems items; binary values (cover pictures) are passed
// over with only their size kept, as are text values above kMaxItemValue or
// beyond kMaxLoadedData in all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileinfo/common/ByteCursor.h"

// Size text of an APE item: the unit follows the number of decimal digits
// of the byte count ("500 Byte", "0.977 KB" for 1000, "48.828 KB" for 50000).
std::string APESizeText(uint64_t ASize);

struct TAPEv2Frame {
  std::string Name;
  int32_t Kind = 0;  // 1 text, 2 binary, 0 none
  std::string Data;  // loaded for text items only
  uint64_t Size = 0;
  int32_t Index = 0;
  std::string GetAsText() const;
};

class TAPEv2Tag {
 public:
  static constexpr uint32_t kMaxItems = 1000;
  static constexpr uint32_t kMaxItemValue = 1u << 20;
  // Text values of one tag together; past it only values of up to 1 KiB load.
  static constexpr uint64_t kMaxLoadedData = 4u << 20;
  static constexpr size_t kMaxKeyLength = 255;

  bool Exists = false;
  std::string FileName;
  int64_t FileSize = 0;
  int32_t Version = 0, Flags = 0;
  int64_t Size = 0;
  std::vector<TAPEv2Frame> Frames;
  std::string Artist, Title, Album, Track, Genre, Year, Comment, DiscNumber;
  double Duration = 0;

  virtual ~TAPEv2Tag() = default;
  void Reset();
  int32_t ReadFromStream(TFileBytes& AFile);

 protected:
  // For the readers of a stream carrying an APE tag: clears all, reads the
  // tag and then the stream header (ReadStream). True when the header was
  // read and the tag was read or is missing; FileName is set then.
  bool LoadTagAndStream(const std::string& AFileName);
  bool LoadTagAndStream(TFileBytes& AFile, const std::string& AFileName);
  // Clears and reads the stream's own fields (and its validity).
  virtual void ClearStream() {}
  virtual bool ReadStream(TFileBytes& /*AFile*/) { return false; }
};
