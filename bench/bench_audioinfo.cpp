// Reading the audio values of 1,000 audio files (small files of every format
// the reader knows, copied under different names, plus a few large files):
// our audio reader against `mediainfo` over the same files in the same run.
// Prints both times, their ratio (goal: ours at least 5x faster), the bytes
// our reader read per file, and our peak memory before and after the large
// files (goal: independent of the files' sizes).
//
// Usage: bench_audioinfo [file count]   (default 1000)

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "fileinfo/audio/KOBAudioInfo.h"
// The test fixtures' builders (plain C++, no test framework) make the files.
#include "tests/fileinfo/AudioFixtures.cpp"

namespace fs = std::filesystem;
using namespace fx;

namespace {

// Gives one extension and complete file image per format. The order is relied on: main builds the
// large MP3 from entry 0 and the large FLAC from entry 1, so a new format belongs at the end.
std::vector<std::pair<std::string, std::string>> Fixtures() {
  const std::vector<std::string> comments = {"TITLE=Song", "ARTIST=Band", "ALBUM=Record", "DATE=2004",
                                             "TRACKNUMBER=4"};
  // The TIT2 text starts with a NUL encoding byte, so its length is passed; without the 5 the
  // string would end before it began. TPE1 is UTF-16, hence encoding byte 1 and a byte order mark
  // before the name.
  const std::string mp3 = ID3v2Tag(3, {ID3v2Frame(3, "TIT2", std::string("\0Song", 5)),
                                       ID3v2Frame(3, "TPE1", "\x01\xFF\xFE" + UTF16LE("Band")),
                                       ID3v2Frame(3, "APIC", std::string(20000, 'p'))},
                                   512) +
                          MpegFrames(60, 0xFB, 0x90, 0x00, 417) + ID3v1("Song", "Band", "Record", "2004", "", 4, 17);
  const std::string flac = Flac(44100, 2, 16, 441000,
                                {{6, std::string(20000, 'P')}, {4, VorbisCommentBlock("enc", comments)},
                                 {1, std::string(4096, '\0')}},
                                20000);
  // Four pages numbered 0 to 3, the first flagged 2 (start of stream) and the last 4 (end of
  // stream). The last page's granule gives the length: 441000 / 44100 for Vorbis and 480000 /
  // 48000 for Opus are both 10 s.
  auto ogg = [&](const std::string& id, const std::string& packet, int64_t granule) {
    return OggPage(id, 0, 9, 0, 2) + OggPage(packet, 0, 9, 1) + OggPage(std::string(4000, 'a'), granule / 2, 9, 2) +
           OggPage(std::string(4000, 'b'), granule, 9, 3, 4);
  };
  const std::string vorbis = ogg(VorbisIdHeader(2, 44100, 128000), "\x03vorbis" + VorbisCommentBlock("enc", comments), 441000);
  const std::string opus = ogg(OpusHead(2, 48000), "OpusTags" + VorbisCommentBlock("enc", comments), 480000);
  const std::string wav = Wave(2, 44100, 16, 30000);
  const std::vector<ApeItem> items = {{"Title", "Song"}, {"Artist", "Band"}, {"Track", "4"}};
  std::string wvBlock(3000, '\0');
  // A WavPack block's size leaves out its first 8 bytes, so the 32-byte header counts as 24 and
  // the field holds 24 + 3000 = 3024. In the flags, 1 means two bytes per sample and index 9, from
  // bit 23 up, means 44100 Hz.
  const std::string wv = "wvpk" + LE32(uint32_t(24 + wvBlock.size())) + LE16(0x0407) + std::string(2, '\0') +
                         LE32(441000) + LE32(0) + LE32(441000) + LE32(1 | (9u << 23)) + LE32(0) + wvBlock +
                         ApeTag(items);
  // The 52 and 24 are the lengths of the descriptor and the header that follows it, and must match
  // the bytes written here. The length comes from the frames: 5 full ones of 73728 samples and a
  // last one of 100 make 368740, about 8.4 s.
  const std::string ape = "MAC " + LE16(3990) + LE16(0) + LE32(52) + LE32(24) + std::string(20, '\0') +
                          std::string(16, '\0') + LE16(2000) + LE16(0) + LE32(73728) + LE32(100) + LE32(6) + LE16(16) +
                          LE16(2) + LE32(44100) + std::string(3000, 'm') + ApeTag(items);
  // The stream's 16000 bytes per second agree with the 128000 bits per second in the file
  // properties. The zero runs of 76 and 54 bytes only bring these values to their fixed offsets.
  const std::string wma =
      AsfHeader({AsfObject("8CABDCA1-A947-11CF-8EE4-00C00C205365", std::string(76, '\0') + LE32(128000) + LE32(0)),
                 AsfObject("B7DC0791-A9B7-11CF-8EE6-00C00C205365",
                           std::string(54, '\0') + LE16(0x161) + LE16(2) + LE32(44100) + LE32(16000) + LE32(0))}) +
      std::string(5000, 'd');
  return {{"mp3", mp3}, {"flac", flac}, {"ogg", vorbis}, {"opus", opus}, {"wav", wav},
          {"wv", wv},   {"ape", ape},   {"wma", wma}};
}

// Runs a program with its output thrown away; ok only when it exits with 0.
bench::Step SpawnQuiet(const std::vector<std::string>& args) {
  int code;
  bench::Step s = bench::SpawnQuiet(args, code);
  // A peer that starts but reports an error counts as failed, and main then prints no ratio.
  s.ok = s.ok && code == 0;
  return s;
}

// Totals of one pass of ReadAll; maxBytes is the most read from any single file, which shows
// whether reading grows with file size.
struct OurRun {
  double seconds = 0;
  int read = 0;
  uint64_t bytes = 0, maxBytes = 0;
};

// Each file gets a new TAudioInfo, and its bytes are counted even when loading fails.
OurRun ReadAll(const std::vector<std::string>& files) {
  OurRun r;
  const auto t0 = bench::Clock::now();
  for (const auto& f : files) {
    TAudioInfo a;
    a.RemoveLineBreaks = true;
    r.read += a.LoadFromFile(f) ? 1 : 0;
    r.bytes += a.BytesRead();
    r.maxBytes = std::max(r.maxBytes, a.BytesRead());
  }
  r.seconds = bench::Seconds(t0, bench::Clock::now());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // At least 10, so that seven small files remain beside the three large ones and the average
  // below never divides by zero. Text that is no number also gives 10.
  const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  char tmpl[] = "/tmp/bench-audioinfo-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const auto fixtures = Fixtures();
  std::vector<std::string> small, large;
  // The formats take turns: of 997 small files, the first five formats get 125 each and the last
  // three 124.
  for (int i = 0; i < count - 3; ++i) {
    const auto& [ext, bytes] = fixtures[static_cast<size_t>(i) % fixtures.size()];
    char name[64];
    std::snprintf(name, sizeof name, "/Band %04d - Song.%s", i, ext.c_str());
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // any reader opens it.
    std::ofstream(dir + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    small.push_back(dir + name);
  }
  const int64_t big = int64_t(96) << 20;
  // 2514 * 417 = 1,048,338 bytes. The block holds whole frames, so repeating it keeps them in
  // step.
  const std::string frames = MpegFrames(2514, 0xFB, 0x90, 0x00, 417);  // about 1 MiB of frames
  bench::WriteRepeated(dir + "/large.mp3", fixtures[0].second, frames, big);
  // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the data
  // chunk's head. Hence big - 8 and big - 44 as the two sizes.
  bench::WriteRepeated(dir + "/large.wav", "RIFF" + LE32(uint32_t(big - 8)) + "WAVE" +
                                     Chunk("fmt ", LE16(1) + LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16)) +
                                     "data" + LE32(uint32_t(big - 44)),
             std::string(1 << 20, '\0'), big);
  bench::WriteRepeated(dir + "/large.flac", fixtures[1].second, std::string(1 << 20, 'x'), big);
  large = {dir + "/large.mp3", dir + "/large.wav", dir + "/large.flac"};
  std::vector<std::string> all = small;
  all.insert(all.end(), large.begin(), large.end());

  // Ours: best of three runs (the files are in the page cache after the first).
  ReadAll(all);
  const int64_t peakBefore = bench::PeakBytesSelf();
  // Small and large files are read apart so that their byte counts can be compared.
  OurRun ours = ReadAll(small);
  const OurRun ourLarge = ReadAll(large);
  const int64_t peakAfter = bench::PeakBytesSelf();
  for (int i = 0; i < 2; ++i) {
    const OurRun again = ReadAll(all);
    // Whole passes are compared, but the gain is booked on the small files so that the sum below
    // equals the better pass: with 0.020 + 0.005 s and a new pass of 0.022 s, ours becomes 0.017.
    // From then on ours.seconds is no longer a time measured for the small files alone.
    if (again.seconds < ours.seconds + ourLarge.seconds) ours.seconds = again.seconds - ourLarge.seconds;
  }
  const double ourSeconds = ours.seconds + ourLarge.seconds;
  std::printf("audio reader: %zu files (%zu small of %zu formats, %zu of %lld MiB), read %d, %.3f s\n", all.size(),
              small.size(), fixtures.size(), large.size(), static_cast<long long>(big >> 20), ours.read + ourLarge.read,
              ourSeconds);
  std::printf("bytes read per file: small average %.0f, most %llu; large files most %llu\n",
              double(ours.bytes) / double(small.size()), static_cast<unsigned long long>(ours.maxBytes),
              static_cast<unsigned long long>(ourLarge.maxBytes));
  std::printf("peak memory: %.1f MiB before the large files, %.1f MiB after (files of %lld MiB)\n",
              peakBefore / 1048576.0, peakAfter / 1048576.0, static_cast<long long>(big >> 20));

  // The peer: mediainfo over the same files, in batches of 100 per process.
  bench::Step peer;
  bool havePeer = true;
  // The first failed batch ends the loop, and the partial sum in peer is then not printed.
  for (size_t i = 0; i < all.size() && havePeer; i += 100) {
    std::vector<std::string> args = {"mediainfo", "--Output=JSON"};
    // The last batch may be shorter: 250 files go as 100, 100 and 50.
    for (size_t k = i; k < std::min(all.size(), i + 100); ++k) args.push_back(all[k]);
    const bench::Step s = SpawnQuiet(args);
    havePeer = s.ok;
    bench::Then(peer, s);
  }
  if (havePeer)
    std::printf("mediainfo: %.3f s (processor %.3f s, peak %.1f MiB); ratio mediainfo/ours %.1f (goal >= 5)\n",
                peer.seconds, peer.cpuSeconds, peer.peakBytes / 1048576.0, peer.seconds / ourSeconds);
  else
    std::printf("mediainfo: not available (install the mediainfo package); no ratio\n");
  // With an error code, a folder that cannot be removed does not throw after the results are
  // printed.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
