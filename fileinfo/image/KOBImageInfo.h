// The picture values of one file (width, height, aspect ratio, colour depth,
// resolution, image count, a quality figure, format), read from headers only:
// pixel data is never decoded.
//
// LoadFromFile picks a format reader by the file's extension and, when that
// fails, by the file's first 12 bytes. Nothing throws: a file that is
// missing, not a regular file, cannot be read or is damaged gives False with
// the values cleared (or with what a failed reader had already found, as the
// fallback to content detection keeps them). Every walk over a file's
// structure is bounded by the file's size and by the caps below; the GIF
// frame count scans the file in fixed-size pieces. One object per file and
// thread; the readers share nothing mutable.
//
// A reader thread that must end early hands over its stop flag, which the
// GIF frame count tests between pieces: a stopped read is a failure with
// cleared values (the file name stays), never a count of part of the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TFileBytes;

enum TImageInfoFormat : int32_t {
  iifUnknow = 0,
  iifJPG = 1,
  iifPNG = 2,
  iifBMP = 3,
  iifGIF = 4,
  iifTIFF = 5,
  iifICO = 6,
  iifCUR = 7,
  iifPSD = 8,
  iifTGA = 9,  // never produced: TGA pictures are not read
  iifWEBP = 10,
  iifPBM = 11,
  iifPGM = 12,
  iifPPM = 13,
  iifPAM = 14,
  iifPFM = 15,
};

class TImageInfo {
 public:
  // JPEG segments visited before the walk gives up (real files hold a few dozen).
  static constexpr int kMaxJpegSegments = 100000;
  // TIFF pages counted before a chain counts as looping (the reader then fails).
  static constexpr int kMaxTiffPages = 100000;
  // Icon directory entries read; a directory holds at most 65535 by its field.
  static constexpr int kMaxIconEntries = 65535;
  // Bytes of the GIF file scanned per piece for the frame count.
  static constexpr size_t kGifScanPiece = 64 * 1024;

  explicit TImageInfo(const std::string& AFileName = {});

  bool LoadFromFile(const std::string& AFileName);
  void Clear();
  // The flag tested between the pieces of a whole-file scan (null: none).
  // Not owned; it must outlive every LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  const std::string& FileName() const { return FileName_; }
  TImageInfoFormat Format() const { return Format_; }
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  double AspectRatioFactor() const { return AspectRatioFactor_; }
  const std::string& AspectRatioStr() const { return AspectRatioStr_; }
  int32_t ColorDepth() const { return ColorDepth_; }
  int32_t ResolutionX() const { return ResolutionX_; }
  int32_t ResolutionY() const { return ResolutionY_; }
  // 0 none or not known, 1 per inch, 2 per centimetre.
  int32_t ResolutionUnit() const { return ResolutionUnit_; }
  int32_t ImageCount() const { return ImageCount_; }
  int32_t Quality() const { return Quality_; }
  // Bytes read from the file by the last LoadFromFile.
  uint64_t BytesRead() const { return BytesRead_; }

  int32_t Tag = 0;

 private:
  bool RunReader(TImageInfoFormat AFormat, TFileBytes& AFile);
  bool ReadJPEG(TFileBytes& AFile);
  bool ReadPNG(TFileBytes& AFile);
  bool ReadBMP(TFileBytes& AFile);
  bool ReadGIF(TFileBytes& AFile);
  bool ReadTIFF(TFileBytes& AFile);
  bool ReadIcon(TFileBytes& AFile);
  bool ReadPSD(TFileBytes& AFile);
  bool ReadNetpbm(TFileBytes& AFile);
  bool ReadWebP(TFileBytes& AFile);

  std::string FileName_, AspectRatioStr_;
  TImageInfoFormat Format_ = iifUnknow;
  int32_t Width_ = 0, Height_ = 0, ColorDepth_ = 0;
  int32_t ResolutionX_ = 0, ResolutionY_ = 0, ResolutionUnit_ = 0;
  int32_t ImageCount_ = 0, Quality_ = 0;
  double AspectRatioFactor_ = 0;
  uint64_t BytesRead_ = 0;
  const std::atomic<bool>* Stop_ = nullptr;
  bool Stopped_ = false;  // the last read ended at the stop flag

  // Tests the flag and remembers a stop for LoadFromFile.
  bool StopNow() {
    if (Stop_ != nullptr && Stop_->load(std::memory_order_relaxed)) Stopped_ = true;
    return Stopped_;
  }
};

// The format that the first 12 bytes of the file announce; iifUnknow for a
// shorter file, one that cannot be read, or no known signature.
TImageInfoFormat DetectImageFormat(const std::string& AFileName);
// The same on bytes already read (at least 12, else iifUnknow).
TImageInfoFormat DetectImageFormatFromBytes(std::string_view AHead);
