/*
 * Turns one audio file into a common set of values. LoadFromFile opens the file once and passes
 * that handle through ReadByFormat and RunReader to a format reader, which parses with its own tag
 * object and copies into the shared fields only after the parse succeeded. ReadByFormat turns
 * exceptions and read errors into the file-name fallback, whose false result also tells
 * LoadFromFile to go on to the content test. Clear has to come first and CleanTexts last, because
 * the readers themselves only trim their texts.
 */
#include "fileinfo/audio/KOBAudioInfo.h"

#include <cmath>
#include <exception>

#include "fileinfo/audio/AudioCommon.h"
#include "fileinfo/audio/KOBAudioInfoFLAC.h"
#include "fileinfo/audio/KOBAudioInfoMP3.h"
#include "fileinfo/audio/KOBAudioInfoVORBIS.h"
#include "fileinfo/audio/KOBAudioInfoMONKEY.h"
#include "fileinfo/audio/KOBAudioInfoWAV.h"
#include "fileinfo/audio/KOBAudioInfoWAVPACK.h"
#include "fileinfo/audio/KOBAudioInfoWMA.h"
#include "fileinfo/common/ByteCursor.h"
#include "foundation/basic/KOBBasic.h"

namespace {

using namespace audio_common;

// Expects the extension in upper case and without its dot. Speex and Opus files map to aifOGG,
// since one reader serves all Ogg streams.
TAudioInfoFormat FormatByExtension(const std::string& ext) {
  if (ext == "WV") return aifWV;
  if (ext == "WMA") return aifWMA;
  if (ext == "WAVE" || ext == "WAV" || ext == "BWF") return aifWAV;
  if (ext == "SPX" || ext == "OPUS" || ext == "OGG") return aifOGG;
  if (ext == "MP3" || ext == "MP2" || ext == "MP1") return aifMP3;
  if (ext == "FLAC") return aifFLAC;
  if (ext == "APE") return aifAPE;
  return aifUnknow;
}

std::string CleanText(std::string s, bool removeLineBreaks) {
  if (s.empty()) return s;
  for (char& c : s)
    if (c == '\0' || c == '\t' || (removeLineBreaks && (c == '\r' || c == '\n'))) c = ' ';
  // Tested after the replacement above, so that two tabs in a row count as a double space too.
  if (s.find("  ") != std::string::npos) s = CollapseSpaces(s);
  return s;
}

}  // namespace

TAudioInfoFormat DetectAudioFormatFromBytes(std::string_view h) {
  // Twelve bytes are needed because the RIFF test below looks at bytes 8 to 11.
  if (h.size() < 12) return aifUnknow;
  const auto u = [&](size_t i) { return static_cast<unsigned char>(h[i]); };
  if (u(0) == 0xFF && u(1) == 0xFB) return aifMP3;
  if (h.substr(0, 3) == "ID3") return aifMP3;
  if (h.substr(0, 4) == "fLaC") return aifFLAC;
  if (h.substr(0, 4) == "OggS") return aifOGG;
  static const unsigned char kAsf1[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  static const unsigned char kAsf2[8] = {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  if (h.substr(0, 8) == std::string_view(reinterpret_cast<const char*>(kAsf1), 8)) return aifWMA;
  if (h.substr(0, 8) == std::string_view(reinterpret_cast<const char*>(kAsf2), 8)) return aifWMA;
  if (h.substr(0, 4) == "wvpk") return aifWV;
  if (h.substr(0, 4) == "MAC ") return aifAPE;
  // RIFF is a container for other content as well, so the form type at byte 8 must match; bytes 4
  // to 7 hold a size and are not compared.
  if (h.substr(0, 4) == "RIFF" && h.substr(8, 4) == "WAVE") return aifWAV;
  return aifUnknow;
}

TAudioInfoFormat DetectAudioFormat(const std::string& AFileName) {
  TFileBytes f;
  std::string head;
  // A short file can still read successfully with fewer than 12 bytes; the length test in
  // DetectAudioFormatFromBytes then answers aifUnknow.
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok || !f.Read(0, 12, head)) return aifUnknow;
  return DetectAudioFormatFromBytes(head);
}

TAudioInfo::TAudioInfo(const std::string& AFileName) {
  Clear();
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

// Resets what a load produces. The stop flag, Tag and RemoveLineBreaks are the caller's settings
// and survive, so LoadFromFile can call this first without losing them.
void TAudioInfo::Clear() {
  FileName_.clear();
  Artist_.clear();
  Title_.clear();
  Album_.clear();
  Year_.clear();
  Genre_.clear();
  Track_.clear();
  DiscNumber_.clear();
  Comment_.clear();
  Duration_ = 0;
  DurationExact_ = 0;
  BitRate_ = 0;
  SampleRate_ = 0;
  Format_ = aifUnknow;
  Channels_ = aicUnknown;
  Codec_ = "Unknown";
  BytesRead_ = 0;
}

bool TAudioInfo::LoadFromFile(const std::string& AFileName) {
  Clear();
  FileName_ = AFileName;
  bool result = false;
  // One open for the extension's reader and the content test. A file that
  // cannot be opened (missing, folder, FIFO, denied, I/O error) fails here,
  // where the readers would find it missing: no reader runs.
  TFileBytes file;
  file.SetStopFlag(Stop_);
  const TReadOnlyFile::TOpen open = file.Open(AFileName);
  const bool opened = open == TReadOnlyFile::TOpen::Ok;
  const TAudioInfoFormat byExt = FormatByExtension(UpperASCII(ExtractExtNoDot(AFileName)));
  // With a known extension, a file that is missing or not regular takes none of these branches and
  // keeps empty texts, while a denied one still gets artist and title from its name.
  if (byExt == aifUnknow)
    result = ReadFromFileName();
  else if (opened)
    result = ReadByFormat(byExt, file);
  else if (open == TReadOnlyFile::TOpen::Denied || open == TReadOnlyFile::TOpen::IOError)
    result = ReadFromFileName();  // the file is there, only its content is out of reach
  // Reached after an unknown extension as well, because ReadFromFileName returns false. A FLAC
  // file named "a.mp3" fails in ReadMP3, is recognised here by "fLaC" and is then read by
  // ReadFLAC, which replaces the artist and title taken from the name.
  if (!result && opened && !file.Stopped()) {
    std::string head;
    const TAudioInfoFormat byContent = file.Read(0, 12, head) ? DetectAudioFormatFromBytes(head) : aifUnknow;
    if (byContent != aifUnknow) result = ReadByFormat(byContent, file);
  }
  if (file.Stopped()) {
    // A reader that stopped half-way must not leave values that look read.
    Clear();
    // Clear has wiped the name as well, and ReadFromFileName splits exactly this field.
    FileName_ = AFileName;
    result = ReadFromFileName();
  }
  // Must follow the last Clear, which sets the counter to 0. It covers the failed reader, the
  // content test and the second reader together, as they share one handle.
  BytesRead_ = file.BytesRead();
  CleanTexts();
  return result;
}

bool TAudioInfo::ReadByFormat(TAudioInfoFormat AFormat, TFileBytes& AFile) {
  bool ok = false;
  // The readers allocate only within their caps; should memory still run
  // out, the file counts as not read instead of ending the reader thread.
  try {
    ok = RunReader(AFormat, AFile);
  } catch (const std::exception&) {
    ok = false;
  }
  // A read error part-way must not look like a damaged file that was read.
  if (ok && AFile.IOFailed()) ok = false;
  // On failure artist and title are overwritten from the file name, and the result is false.
  return ok ? true : ReadFromFileName();
}

bool TAudioInfo::RunReader(TAudioInfoFormat AFormat, TFileBytes& AFile) {
  bool ok = false;
  switch (AFormat) {
    case aifMP3: ok = ReadMP3(AFile); break;
    case aifFLAC: ok = ReadFLAC(AFile); break;
    case aifOGG:
    case aifOPUS:
    case aifSPX: ok = ReadOGG(AFile); break;
    case aifWMA: ok = ReadWMA(AFile); break;
    case aifWAV: ok = ReadWAV(AFile); break;
    case aifWV: ok = ReadWavPack(AFile); break;
    case aifAPE: ok = ReadMonkey(AFile); break;
    // aifUnknow has no reader and so counts as a failed read.
    default: break;
  }
  return ok;
}

// Returns false on purpose: the name supplies texts, but the file does not count as read, and
// LoadFromFile relies on that to try the content next.
bool TAudioInfo::ReadFromFileName() {
  SplitArtistTitle(FileName_, Artist_, Title_);
  return false;
}

void TAudioInfo::SetDuration(double ASeconds) {
  // Infinity and NaN become 0 before rounding, so both duration fields always come from the same
  // finite number.
  DurationExact_ = std::isfinite(ASeconds) ? ASeconds : 0;
  Duration_ = RoundEven32(DurationExact_);
}

// Runs once at the end of every load, so texts taken from the file name are cleaned just like
// those from tags.
void TAudioInfo::CleanTexts() {
  for (std::string* s : {&Artist_, &Title_, &Album_, &Year_, &Genre_, &Track_, &Comment_, &Codec_})
    *s = CleanText(std::move(*s), RemoveLineBreaks);
}

bool TAudioInfo::ReadMP3(TFileBytes& AFile) {
  TID3v1Tag v1;
  TID3v2Tag v2;
  TMpegInfo mpeg;
  v1.ReadFromFile(AFile);
  v2.ReadFromFile(AFile);
  // The first tag's texts are shown; tags written after it are stepped over.
  mpeg.ReadFromFile(AFile, SkipID3v2Tags(AFile, 0));
  // Tags alone do not make an MP3 file: without an MPEG frame the read fails before any field is
  // set, and the content test gets its turn.
  if (!mpeg.Found) return false;
  // Chooses field by field, not tag by tag: an ID3v2 tag that holds only a title still gets its
  // artist from ID3v1. The test is on the trimmed text, so an ID3v2 value of blanks counts as
  // missing.
  const auto pick = [](const std::string& a, const std::string& b) {
    std::string t = Trim33(a);
    return t.empty() ? Trim33(b) : t;
  };
  Artist_ = pick(v2.Artist(), v1.Artist);
  Title_ = pick(v2.Title(), v1.Title);
  Album_ = pick(v2.Album(), v1.Album);
  Year_ = pick(v2.Year(), v1.Year);
  // Without an ID3v1 tag its genre byte is 0, which would name "Blues".
  Genre_ = pick(v2.Genre(), v1.Exists ? v1.GetGenreName() : std::string());
  Track_ = pick(v2.Track(), v1.GetTrack());
  DiscNumber_ = Trim33(v2.PartOfSet());
  Comment_ = pick(v2.Comment(), v1.Comment);
  SetDuration(mpeg.Duration);
  SampleRate_ = mpeg.SampleRate;
  BitRate_ = mpeg.BitRate;
  Channels_ = mpeg.GetChannels();
  Format_ = aifMP3;
  return true;
}

bool TAudioInfo::ReadFLAC(TFileBytes& AFile) {
  TFlacTag flac;
  if (!flac.ReadFromFile(AFile)) return false;
  CopyVorbisStyle(flac.Artist, flac.Title, flac.Album, flac.Date, flac.Genre, flac.TrackNumber, flac.DiscNumber,
                  flac.Comment);
  SetDuration(flac.GetDuration());
  SampleRate_ = flac.SampleRate;
  BitRate_ = flac.BitRate;
  Channels_ = flac.GetChannels();
  Format_ = aifFLAC;
  return true;
}

void TAudioInfo::CopyVorbisStyle(const std::string& AArtist, const std::string& ATitle, const std::string& AAlbum,
                                 const std::string& AYear, const std::string& AGenre, const std::string& ATrack,
                                 const std::string& ADisc, const std::string& AComment) {
  Artist_ = Trim33(AArtist);
  Title_ = Trim33(ATitle);
  // Tested after trimming, so a title of blanks also falls back to the file name.
  if (Title_.empty()) Title_ = NameAsTitle(FileName_);
  Album_ = Trim33(AAlbum);
  Year_ = Trim33(AYear);
  Genre_ = Trim33(AGenre);
  Track_ = Trim33(ATrack);
  // ReadWMA passes its track as a number turned into text, where a missing one arrives as "0".
  // Only the exact text "0" is dropped; "0/12" stays.
  if (Track_ == "0") Track_.clear();
  DiscNumber_ = Trim33(ADisc);
  Comment_ = Trim33(AComment);
}
bool TAudioInfo::ReadOGG(TFileBytes& AFile) {
  TVorbisTag ogg;
  if (!ogg.LoadFromFile(AFile)) return false;
  CopyVorbisStyle(ogg.Artist, ogg.Title, ogg.Album, ogg.Date, ogg.Genre, ogg.TrackNumber, ogg.DiscNumber,
                  ogg.Comment);
  SetDuration(ogg.Duration);
  SampleRate_ = ogg.GetSampleRate();
  BitRate_ = ogg.BitRate;
  Channels_ = ogg.GetChannels();
  // Set for Opus and Speex streams too, so Format does not tell them apart from Vorbis.
  Format_ = aifOGG;
  return true;
}
bool TAudioInfo::ReadWMA(TFileBytes& AFile) {
  TWMATag wma;
  if (!wma.ReadFromFile(AFile)) return false;
  // CopyVorbisStyle takes texts only; it removes the "0" that a track number of zero becomes here.
  CopyVorbisStyle(wma.Artist, wma.Title, wma.Album, wma.Year, wma.Genre, std::to_string(wma.Track), wma.DiscNumber,
                  wma.Comment);
  SetDuration(wma.Duration);
  SampleRate_ = wma.SampleRate;
  BitRate_ = wma.BitRate;
  Channels_ = wma.GetChannels();
  Format_ = aifWMA;
  return true;
}
bool TAudioInfo::ReadWAV(TFileBytes& AFile) {
  TWAVTag wav;
  // The tag object also gets the file name, since the open handle is passed separately.
  if (!wav.ReadFromFile(AFile, FileName_)) return false;
  Artist_ = Trim33(wav.Artist);
  Title_ = Trim33(wav.Title);
  if (Title_.empty()) Title_ = NameAsTitle(FileName_);
  Album_.clear();
  Year_.clear();
  Genre_.clear();
  Track_.clear();
  Comment_.clear();
  SetDuration(wav.Duration);
  Channels_ = wav.Channels;
  SampleRate_ = wav.SampleRate;
  // Brings bits per second to units of 1024: 1411200 / 1024 = 1378.125, stored as 1378.
  BitRate_ = RoundEven32(static_cast<double>(wav.BitRate) / 1024);
  Format_ = aifWAV;
  return true;
}
bool TAudioInfo::ReadWavPack(TFileBytes& AFile) {
  TWavePackTag wv;
  if (!wv.LoadFromFile(AFile, FileName_)) return false;
  // Also sets the duration, which is why no SetDuration call follows here or in ReadMonkey.
  CopyApe(wv);
  SampleRate_ = wv.SampleRate;
  BitRate_ = RoundEven32(static_cast<double>(wv.Bitrate) / 1024);
  Channels_ = wv.Channels;
  Format_ = aifWV;
  return true;
}

bool TAudioInfo::ReadMonkey(TFileBytes& AFile) {
  TMonkeysAudioTag ape;
  if (!ape.LoadFromFile(AFile, FileName_)) return false;
  CopyApe(ape);
  // The field is signed, so a rate above 2147483647 is held at that limit; a plain cast would turn
  // it negative.
  SampleRate_ = static_cast<int32_t>(ape.SampleRate > 0x7FFFFFFFu ? 0x7FFFFFFFu : ape.SampleRate);
  BitRate_ = RoundEven32(static_cast<double>(ape.Bitrate) / 1024);
  Channels_ = ape.Channels;
  Format_ = aifAPE;
  return true;
}

// Takes the base class that the WavPack and Monkey's Audio tags share, so both formats get the
// same text rules. Sample rate, bit rate and channels are left to the callers.
void TAudioInfo::CopyApe(const TAPEv2Tag& ATag) {
  Artist_ = Trim33(ATag.Artist);
  Title_ = Trim33(ATag.Title);
  if (Title_.empty()) Title_ = NameAsTitle(FileName_);
  Album_ = Trim33(ATag.Album);
  Year_ = Trim33(ATag.Year);
  Genre_ = Trim33(ATag.Genre);
  // "0" is no track, tested on the text as read.
  Track_ = ATag.Track == "0" ? std::string() : Trim33(ATag.Track);
  DiscNumber_ = Trim33(ATag.DiscNumber);
  Comment_ = Trim33(ATag.Comment);
  SetDuration(ATag.Duration);
}
