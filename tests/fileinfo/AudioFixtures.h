// Builders of small audio files for the reader tests: each fixture is made
// from its published layout in a few lines, so a test shows which bytes
// matter. Numbers are written in the byte order each format uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

std::string LE16(uint32_t v);
std::string LE32(uint32_t v);
std::string LE64(uint64_t v);
std::string BE16(uint32_t v);
std::string BE24(uint32_t v);
std::string BE32(uint32_t v);
std::string Synchsafe(uint32_t v);
// UTF-16 code units of an ASCII/Latin-1 text.
std::string UTF16LE(std::string_view s);
std::string UTF16BE(std::string_view s);

// `count` MPEG frames with header bytes b1..b3 (b0 = FF), each as long as the
// header says, the rest zeros. `frameLength` must match the header.
std::string MpegFrames(int count, unsigned b1, unsigned b2, unsigned b3, size_t frameLength);
// A 128-byte ID3v1 tag (track > 0 makes it ID3v1.1).
std::string ID3v1(std::string_view title, std::string_view artist, std::string_view album,
                  std::string_view year, std::string_view comment, int track, int genre);
// One ID3v2 frame of a tag of major version `version` (2, 3 or 4).
std::string ID3v2Frame(int version, std::string_view id, std::string_view data);
// An ID3v2 tag: header + frames + `padding` zero bytes.
std::string ID3v2Tag(int version, const std::vector<std::string>& frames, size_t padding = 0, int flags = 0);

// A native FLAC stream: "fLaC", STREAMINFO and the given further blocks
// (type, data); the last one is flagged last. Then `audio` bytes.
struct FlacBlock {
  int type;
  std::string data;
};
std::string FlacStreamInfo(uint32_t rate, int channels, int bits, uint64_t samples);
std::string VorbisCommentBlock(std::string_view vendor, const std::vector<std::string>& comments);
std::string Flac(uint32_t rate, int channels, int bits, uint64_t samples, const std::vector<FlacBlock>& blocks,
                 size_t audio);

// One Ogg page (no CRC: the readers do not check it) carrying `data` in
// segments of 255; `granule` and `flags` as given.
std::string OggPage(std::string_view data, int64_t granule, uint32_t serial, uint32_t seq, int flags = 0);
std::string VorbisIdHeader(int channels, uint32_t rate, int32_t nominal);
std::string OpusHead(int channels, uint32_t inputRate);
std::string SpeexHeader(uint32_t rate, int channels);

// RIFF WAVE with a PCM format chunk and a data chunk of `dataSize` zeros;
// `extra` chunks (whole chunk bytes) go before the format chunk.
std::string Wave(int channels, uint32_t rate, int bits, uint32_t dataSize, std::string_view extra = {});
std::string Chunk(std::string_view id, std::string_view data);

// An APE tag (items as key, value, flags) with footer, version 1000 or 2000.
struct ApeItem {
  std::string key, value;
  uint32_t flags = 0;
};
std::string ApeTag(const std::vector<ApeItem>& items, uint32_t version = 2000);

// ASF pieces.
std::string Guid(std::string_view text);  // "75B22630-668E-11CF-A6D9-00AA0062CE6C"
std::string AsfObject(std::string_view guid, std::string_view body);
std::string AsfHeader(const std::vector<std::string>& objects);

}  // namespace fx
