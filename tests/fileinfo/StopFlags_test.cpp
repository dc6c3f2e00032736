// The stop flag of the readers that scan a whole file (GIF frames, the MP4
// search for "moov", the FLV script data, the PDF page count, the one-pass
// hash) and of the audio reader, whose every read tests it: a reader thread
// that must end early sets it, and the reader then gives up before its next
// piece with cleared values, never with what part of the file gave. A flag
// that is not set changes nothing.
#include <atomic>
#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "fileinfo/document/KOBDocumentInfo.h"
#include "fileinfo/document/KOBDocumentInfoPDF.h"
#include "fileinfo/hash/KOBHash64Funcs.h"
#include "fileinfo/image/KOBImageInfo.h"
#include "fileinfo/video/KOBVideoInfo.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/HashTestUtil.h"

using namespace fx;

namespace {

std::string Data(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

// What one read gave: its result, its values as one text, and the bytes it
// read (0 where the reader does not count them).
struct TRead {
  bool Ok = false;
  std::string Values;
  uint64_t Bytes = 0;
};

TRead ReadImage(const std::string& path, const std::atomic<bool>* stop) {
  TImageInfo i;
  i.SetStopFlag(stop);
  const bool ok = i.LoadFromFile(path);
  return {ok,
          std::to_string(i.Format()) + " " + std::to_string(i.Width()) + "x" + std::to_string(i.Height()) + " d" +
              std::to_string(i.ColorDepth()) + " n" + std::to_string(i.ImageCount()) + " q" +
              std::to_string(i.Quality()) + " " + i.AspectRatioStr(),
          i.BytesRead()};
}

TRead ReadVideo(const std::string& path, const std::atomic<bool>* stop) {
  TVideoInfo v;
  v.SetStopFlag(stop);
  const bool ok = v.LoadFromFile(path);
  return {ok,
          std::to_string(v.Format()) + " " + std::to_string(v.Width()) + "x" + std::to_string(v.Height()) + " t" +
              std::to_string(v.DurationExact()) + " f" + std::to_string(v.FramesPerSecond()) + " b" +
              std::to_string(v.Bitrate()) + " k" + std::to_string(v.StreamKind()) + " " + v.AspectRatioStr(),
          v.BytesRead()};
}

TRead ReadPDF(const std::string& path, const std::atomic<bool>* stop) {
  TDocumentInfoPDF p;
  p.SetStopFlag(stop);
  const bool ok = p.LoadFromFile(path);
  return {ok, std::to_string(p.PageCount()) + " v" + p.PDFVersion() + " " + p.MetaTitle(), 0};
}

TRead ReadDocument(const std::string& path, const std::atomic<bool>* stop) {
  TDocumentInfo d;
  d.SetStopFlag(stop);
  const bool ok = d.LoadFromFile(path);
  return {ok, std::to_string(d.Format()) + " " + std::to_string(d.PageCount()) + " v" + d.PDFVersion(), 0};
}

TRead ReadHashes(const std::string& path, const std::atomic<bool>* stop, std::vector<THashAlgorithmCode> codes) {
  TRead r{true, {}, 0};
  for (const std::string& h : HashFileMulti(path, codes, 16, stop)) {
    r.Values += h + " ";
    if (h.empty()) r.Ok = false;
  }
  return r;
}

std::string FileHead(const std::string& bytes, size_t n) { return bytes.substr(0, n); }

// The audio values as one text.
std::string AudioValues(const TAudioInfo& a) {
  return std::to_string(a.Format()) + " [" + a.Artist() + "] [" + a.Title() + "] [" + a.Album() + "] [" + a.Year() +
         "] [" + a.Genre() + "] [" + a.Track() + "] [" + a.DiscNumber() + "] [" + a.Comment() + "] t" +
         std::to_string(a.DurationExact()) + " r" + std::to_string(a.SampleRate()) + " b" +
         std::to_string(a.BitRate()) + " c" + std::to_string(a.Channels());
}

// Reads counted through the file reader's seam; the read numbered
// gStopAtRead sets gStop once it has its bytes, as a reader thread's stop
// lands while a piece is under way.
std::atomic<bool> gStop{false};
int gReads = 0, gStopAtRead = 0;
uint64_t gBytes = 0, gBytesAtStop = 0;
void CountRead(uint64_t, size_t got) {
  gBytes += got;
  if (++gReads != gStopAtRead) return;
  gBytesAtStop = gBytes;
  gStop = true;
}
struct TReadCounter {
  TReadCounter() { ReadOnlyFileOnReadForTests(CountRead); }
  ~TReadCounter() { ReadOnlyFileOnReadForTests(nullptr); }
  void Reset(int stopAtRead) {
    gStop = false;
    gReads = gStopAtRead = 0;
    gBytes = gBytesAtStop = 0;
    gStopAtRead = stopAtRead;
  }
};

// The box of `name` inside a fixture's bytes, whole (its size field first).
std::string BoxOf(const std::string& bytes, const std::string& name) {
  const size_t at = bytes.find(name);
  if (at == std::string::npos || at < 4) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at - 4);
  const size_t size = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
  return bytes.substr(at - 4, size);
}

}  // namespace

TEST(StopFlag, WholeFileScansStopBeforeTheirNextPieceWithClearedValues) {
  TempDir dir;
  constexpr size_t kPad = 200 * 1024;  // more than three pieces of every scan but the hashes'

  // A GIF with a frame descriptor in every 1000 bytes.
  std::string frames;
  while (frames.size() < kPad) frames += std::string("\x2C\0\0", 3) + std::string(997, 'g');
  const std::string gif = FileHead(ReadBytes(Data("gif87-single.gif")), 13) + frames;

  // An MP4 whose moov a broken box hides, so that only the search finds it.
  const std::string mp4Bytes = ReadBytes(Data("mp4-isom.mp4"));
  const std::string hiddenMoov =
      BoxOf(mp4Bytes, "ftyp") + BE32(0xFFFFFF00) + "free" + std::string(kPad, '\0') + BoxOf(mp4Bytes, "moov");

  // An FLV whose script values sit behind the first pieces of its tag.
  auto number = [](const std::string& name, double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    return BE16(uint32_t(name.size())) + name + '\0' + BE32(uint32_t(bits >> 32)) + BE32(uint32_t(bits));
  };
  const std::string script = std::string(kPad, ' ') + "\x02" + BE16(10) + "onMetaData\x08" + BE32(3) +
                             number("duration", 12.5) + number("width", 640) + number("height", 360) +
                             std::string("\0\0\x09", 3);
  const std::string flv = std::string("FLV\x01\x05", 5) + BE32(9) + BE32(0) + "\x12" +
                          BE24(uint32_t(script.size())) + std::string(7, '\0') + script + std::string(64, '\0');

  // A PDF whose pages spread over three chunks of the page-count scan.
  std::string pdf = "%PDF-1.4\n";
  while (pdf.size() < 3 * kPDFScanChunk) pdf += "1 0 obj << /Type /Page >> endobj\n" + std::string(200, ' ');

  const std::string big = hashtest::RandomBytes(3 << 20, 5), few = hashtest::RandomBytes(5000, 6);
  const std::vector<THashAlgorithmCode> codes = {hacMD5, hacSHA1, hacCRC32_PKZIP};

  struct Case {
    const char* name;
    std::string bytes;
    std::function<TRead(const std::string&, const std::atomic<bool>*)> read;
    std::string cleared;    // the values of a stopped read
    uint64_t stoppedBytes;  // most bytes a stopped read may take (0: not counted)
  };
  const Case cases[] = {
      {"frames.gif", gif, ReadImage, "0 0x0 d0 n0 q0 ", 13 + 64 * 1024 + 2},
      {"hidden.mp4", hiddenMoov, ReadVideo, "0 0x0 t0.000000 f0.000000 b0 k0 ", 8 * 1024 + 64 * 1024 + 3},
      {"script.flv", flv, ReadVideo, "0 0x0 t0.000000 f0.000000 b0 k0 ", 17 + 64 * 1024 + 20},
      {"pages.pdf", pdf, ReadPDF, "0 v ", 0},
      {"pages-doc.pdf", pdf, ReadDocument, "0 0 v", 0},
      {"one-pass.bin", big, [&](auto& p, auto* s) { return ReadHashes(p, s, codes); }, "   ", 0},
      {"one-code.bin", big, [&](auto& p, auto* s) { return ReadHashes(p, s, {hacMD5}); }, " ", 0},
      {"small.bin", few, [&](auto& p, auto* s) { return ReadHashes(p, s, codes); }, "   ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name, c.bytes);
    const TRead plain = c.read(path, nullptr);
    ASSERT_TRUE(plain.Ok);
    ASSERT_NE(plain.Values, c.cleared) << "the fixture must give values";

    std::atomic<bool> stop{false};
    const TRead unset = c.read(path, &stop);
    EXPECT_EQ(unset.Ok, plain.Ok);
    EXPECT_EQ(unset.Values, plain.Values);
    if (c.stoppedBytes != 0) {
      EXPECT_GT(unset.Bytes, 3 * c.stoppedBytes / 2) << "the whole file is scanned";
    }

    stop = true;
    const TRead stopped = c.read(path, &stop);
    EXPECT_FALSE(stopped.Ok);
    EXPECT_EQ(stopped.Values, c.cleared);
    if (c.stoppedBytes != 0) {
      EXPECT_LE(stopped.Bytes, c.stoppedBytes);
    }
  }
}

TEST(StopFlag, AudioReadsEndAtTheStopWithTheFileNameValuesInEveryFormat) {
  TempDir dir;
  const std::string cbr = MpegFrames(20, 0xFB, 0x90, 0x00, 417);
  std::vector<std::string> titles, comments;
  for (int i = 0; i < 200; ++i) titles.push_back(ID3v2Frame(3, "TIT2", std::string("\0T", 2) + std::to_string(i)));
  for (int i = 0; i < 200; ++i) comments.push_back("TITLE=T" + std::to_string(i));
  std::vector<ApeItem> items;
  for (int i = 0; i < 200; ++i) items.push_back({"Title", "T" + std::to_string(i)});
  std::string chunks;
  for (int i = 0; i < 200; ++i) chunks += Chunk("junk", "xy");
  const std::string monkey = "MAC " + LE16(3930) + LE16(2000) + LE16(0) + LE16(2) + LE32(44100) + LE32(0) + LE32(0) +
                             LE32(10) + LE32(100) + LE32(0) + std::string(500, 'm');

  // Each format, and a long walk in every loop that reads: the search for
  // the first MPEG frame, ID3v2 frames, Vorbis comments, Ogg pages, RIFF
  // chunks, WavPack blocks, ASF objects and APE items.
  const std::pair<const char*, std::string> cases[] = {
      {"search.mp3", std::string(300 * 1024, '\0') + cbr},
      {"frames.mp3", ID3v2Tag(3, titles) + cbr},
      {"xing.mp3", ReadBytes(Data("vbr-xing-id3v24.mp3"))},
      {"comments.flac", Flac(44100, 2, 16, 44100, {{4, VorbisCommentBlock("", comments)}}, 100)},
      {"vorbis.ogg", ReadBytes(Data("vorbis.ogg"))},
      {"opus.opus", ReadBytes(Data("opus.opus"))},
      {"speex.spx", ReadBytes(Data("speex.spx"))},
      {"chunks.wav", Wave(1, 8000, 16, 1000, chunks)},
      {"items.wv", ReadBytes(Data("wavpack4.wv")) + ApeTag(items)},
      {"items.ape", monkey + ApeTag(items)},
      {"objects.wma", ReadBytes(Data("wma2.wma"))},
  };
  TReadCounter counter;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(std::string("Band - ") + name, bytes);
    counter.Reset(0);
    TAudioInfo plain;
    plain.SetStopFlag(&gStop);
    ASSERT_TRUE(plain.LoadFromFile(path));
    const int reads = gReads;
    ASSERT_GE(reads, 4) << "the file takes several reads";

    // No reader reads: the values of a file that none can read.
    TAudioInfo none;
    const std::string stem = std::filesystem::path(name).stem().string();
    EXPECT_FALSE(none.LoadFromFile(dir.File("Band - " + stem + ".none", "")));
    const std::string cleared = AudioValues(none);
    ASSERT_NE(AudioValues(plain), cleared);

    // Stopped half-way: the read under way is the last.
    counter.Reset(reads / 2);
    TAudioInfo stopped;
    stopped.SetStopFlag(&gStop);
    EXPECT_FALSE(stopped.LoadFromFile(path));
    EXPECT_EQ(gReads, reads / 2) << "a read began after the stop";
    EXPECT_EQ(stopped.BytesRead(), gBytesAtStop);
    EXPECT_EQ(AudioValues(stopped), cleared);
    EXPECT_EQ(stopped.Format(), aifUnknow);
  }
}
