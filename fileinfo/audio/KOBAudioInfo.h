// The audio values of one file (artist, title, album, year, genre, track,
// disc, comment, playing time, sample rate, bit rate, channels), the same
// for every format.
//
// LoadFromFile picks a format reader by the file's extension and, when that
// fails, by the file's first 12 bytes; when none succeeds, artist and title
// come from the file name ("Artist - Title.ext"). Texts are UTF-8, trimmed,
// with NUL and TAB (and, with RemoveLineBreaks, CR and LF) turned into
// spaces. Nothing throws: a file that is missing, not a regular file, cannot
// be read or is damaged gives False. Only regular files are opened, without
// blocking. One object per file and thread; the readers share only constant
// tables.
//
// A reader thread that must end early hands over its stop flag, which every
// read of every format reader tests (through TFileBytes): once it is set no
// further piece is read, so at most the piece under way when it was set
// follows it (no format reader reads more than 1 MiB at once). A stopped
// read is a failure with the values of a file no reader can read (artist and
// title from the file name), never what part of the file gave.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfoConsts.h"

class TFileBytes;
class TAPEv2Tag;

class TAudioInfo {
 public:
  explicit TAudioInfo(const std::string& AFileName = {});

  bool LoadFromFile(const std::string& AFileName);
  void Clear();
  // The flag tested before every read (null: none). Not owned; it must
  // outlive every LoadFromFile that runs while it is set.
  void SetStopFlag(const std::atomic<bool>* AStop) { Stop_ = AStop; }

  const std::string& FileName() const { return FileName_; }
  const std::string& Artist() const { return Artist_; }
  const std::string& Title() const { return Title_; }
  const std::string& Album() const { return Album_; }
  const std::string& Year() const { return Year_; }
  const std::string& Genre() const { return Genre_; }
  int32_t Duration() const { return Duration_; }
  double DurationExact() const { return DurationExact_; }
  const std::string& Track() const { return Track_; }
  std::string TrackNumber() const { return TrackToTrackNumber(Track_, true); }
  const std::string& DiscNumber() const { return DiscNumber_; }
  const std::string& Comment() const { return Comment_; }
  const std::string& Codec() const { return Codec_; }
  TAudioInfoChannels Channels() const { return Channels_; }
  int32_t SampleRate() const { return SampleRate_; }
  int32_t BitRate() const { return BitRate_; }
  TAudioInfoFormat Format() const { return Format_; }
  // Bytes read from the file by the last LoadFromFile.
  uint64_t BytesRead() const { return BytesRead_; }

  int32_t Tag = 0;
  bool RemoveLineBreaks = false;

 private:
  bool ReadByFormat(TAudioInfoFormat AFormat, TFileBytes& AFile);
  bool RunReader(TAudioInfoFormat AFormat, TFileBytes& AFile);
  bool ReadMP3(TFileBytes& AFile);
  bool ReadFLAC(TFileBytes& AFile);
  bool ReadOGG(TFileBytes& AFile);
  bool ReadWMA(TFileBytes& AFile);
  bool ReadWAV(TFileBytes& AFile);
  bool ReadWavPack(TFileBytes& AFile);
  bool ReadMonkey(TFileBytes& AFile);
  bool ReadFromFileName();
  // The texts of the FLAC, Ogg and ASF mappings: trimmed, the title falling
  // back to the file name, a track "0" meaning none.
  void CopyVorbisStyle(const std::string& AArtist, const std::string& ATitle, const std::string& AAlbum,
                       const std::string& AYear, const std::string& AGenre, const std::string& ATrack,
                       const std::string& ADisc, const std::string& AComment);
  void CopyApe(const TAPEv2Tag& ATag);  // texts and duration of WavPack and Monkey's Audio
  void SetDuration(double ASeconds);
  void CleanTexts();

  std::string FileName_, Artist_, Title_, Album_, Year_, Genre_, Track_, DiscNumber_, Comment_, Codec_;
  int32_t Duration_ = 0;
  double DurationExact_ = 0;
  TAudioInfoChannels Channels_ = aicUnknown;
  int32_t SampleRate_ = 0, BitRate_ = 0;
  TAudioInfoFormat Format_ = aifUnknow;
  uint64_t BytesRead_ = 0;
  const std::atomic<bool>* Stop_ = nullptr;
};

// The format that the first 12 bytes of the file announce; aifUnknow for a
// shorter file, an unreadable one, or no signature.
TAudioInfoFormat DetectAudioFormat(const std::string& AFileName);
// The same on bytes already read (at least 12, else aifUnknow).
TAudioInfoFormat DetectAudioFormatFromBytes(std::string_view AHead);
