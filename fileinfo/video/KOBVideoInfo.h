// The video values of one file (width, height, duration, frame rate, aspect
// ratio, overall bit rate, container), read from container structures only:
// coded video is never read.
//
// LoadFromFile picks a container reader by the file's extension and, when
// that fails, by the file's first 12 bytes (a reader that already failed is
// not run again). The readers for AVI and FLV are in KOBVideoInfo.cpp,
// Matroska/WebM in KOBVideoInfoMKV.cpp and the MP4 / QuickTime family in
// KOBVideoInfoMP4.cpp. Nothing throws: a file that is missing, not a
// regular file, cannot be read or is damaged gives False with the values
// cleared (or with what a failed reader had already found, as the
// fallback to content detection keeps them). Every walk is bounded by the
// file's size and by kMaxElements; the two scans that cover a whole file (the
// MP4 search for "moov", the FLV script data) read it in fixed-size pieces.
// A duration, frame rate or size that is not finite or does not fit its
// integer field gives 0. One object per file and thread.
//
// A reader thread that must end early hands over its stop flag, which the
// whole-file scans test between pieces: a stopped read is a failure with
// cleared values, never what part of the file gave.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TFileBytes;

enum TVideoInfoFormat : int32_t {
  vifUnknown = 0,
  vifAVI = 1,
  vifMP4 = 2,
  vifFLV = 3,
  vifMKV = 4,
};

class TVideoInfo {
 public:
  // Elements, boxes and SeekHead steps visited per file before a walk stops
  // with what it found (a film of two hours has well under a million blocks).
  static constexpr int64_t kMaxElements = 10000000;
  // Bytes per piece of the whole-file scans.
  static constexpr size_t kScanPiece = 64 * 1024;

  explicit TVideoInfo(const std::string& AFileName = {});

  bool LoadFromFile(const std::string& AFileName);
  void Clear();
  // The flag tested between the pieces of a whole-file scan (null: none).
  // Not owned; it must outlive every LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  TVideoInfoFormat Format() const { return Format_; }
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  int32_t Duration() const { return Duration_; }
  double DurationExact() const { return DurationExact_; }
  double FramesPerSecond() const { return FramesPerSecond_; }
  double AspectRatioFactor() const { return AspectRatioFactor_; }
  const std::string& AspectRatioStr() const { return AspectRatioStr_; }
  // Overall bit rate in kbit/s (1 kbit = 1024 bits); 0 without a duration.
  int32_t Bitrate() const { return Bitrate_; }
  // FLV only: 1 audio and video, 2 audio only, 3 video only; 0 otherwise.
  int32_t StreamKind() const { return StreamKind_; }
  // Bytes read from the file by the last LoadFromFile.
  uint64_t BytesRead() const { return BytesRead_; }

  int32_t Tag = 0;
  // Matroska: count the blocks of every cluster to give a frame rate (reads
  // every block header of the file; the file list leaves it off).
  bool ReadFramesPerSecondMKV = false;

 private:
  // Runs the reader of AFormat unless it already ran in this LoadFromFile
  // (false then: it is only asked again after it failed).
  bool RunReader(TVideoInfoFormat AFormat, TFileBytes& AFile);
  bool ReadAVI(TFileBytes& AFile);
  bool ReadFLV(TFileBytes& AFile);
  bool ReadMKV(TFileBytes& AFile);
  bool ReadMP4(TFileBytes& AFile);
  // Sets DurationExact and its rounded Duration; a value that is not finite
  // or does not fit the integer gives 0 for both.
  void SetDuration(double ASeconds);

  TVideoInfoFormat Format_ = vifUnknown;
  int32_t Width_ = 0, Height_ = 0, Duration_ = 0, Bitrate_ = 0, StreamKind_ = 0;
  double DurationExact_ = 0, FramesPerSecond_ = 0, AspectRatioFactor_ = 0;
  std::string AspectRatioStr_;
  uint64_t BytesRead_ = 0;
  const std::atomic<bool>* Stop_ = nullptr;
  bool Stopped_ = false;  // the last read ended at the stop flag
  uint32_t ReadersRun_ = 0;  // bit 1 << format for each reader run by this LoadFromFile

  // Tests the flag and remembers a stop for LoadFromFile.
  bool StopNow() {
    if (Stop_ != nullptr && Stop_->load(std::memory_order_relaxed)) Stopped_ = true;
    return Stopped_;
  }
};

// The container that the first 12 bytes of the file announce; vifUnknown for
// a shorter file, one that cannot be read, or no known signature.
TVideoInfoFormat DetectVideoFormat(const std::string& AFileName);
// The same on bytes already read (at least 12, else vifUnknown).
TVideoInfoFormat DetectVideoFormatFromBytes(std::string_view AHead);
