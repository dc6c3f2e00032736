/*
 * Builds audio headers, tags and containers as byte strings. The integer writers at the top settle
 * the byte order, and the larger builders join their results, measuring a finished body before
 * writing its length. Builders nest: ID3v2Frame results go into ID3v2Tag, and AsfObject results
 * into AsfHeader. Arguments are not checked against their fields, so a number that is too large
 * keeps only its low bits.
 */
#include "tests/fileinfo/AudioFixtures.h"

#include <cstdio>

namespace fx {

// The shift binds tighter than the mask, so 0x1234 gives 34 12.
std::string LE16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }
std::string LE64(uint64_t v) { return LE32(uint32_t(v)) + LE32(uint32_t(v >> 32)); }
std::string BE16(uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string BE24(uint32_t v) { return {char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string BE32(uint32_t v) { return BE16(v >> 16) + BE16(v & 0xFFFF); }
// Seven bits go into each byte and the top bit stays clear: 300 is 2 * 128 + 44 and gives 00 00 02
// 2C. Bits above the 28th are lost.
std::string Synchsafe(uint32_t v) {
  return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}
std::string UTF16LE(std::string_view s) {
  std::string out;
  // Without the cast a signed char such as E9 would be sign-extended and give FF instead of 00 as
  // its high byte.
  for (char c : s) out += LE16(static_cast<unsigned char>(c));
  return out;
}
std::string UTF16BE(std::string_view s) {
  std::string out;
  for (char c : s) out += BE16(static_cast<unsigned char>(c));
  return out;
}

std::string MpegFrames(int count, unsigned b1, unsigned b2, unsigned b3, size_t frameLength) {
  std::string frame(frameLength, '\0');
  frame[0] = char(0xFF);
  frame[1] = char(b1);
  frame[2] = char(b2);
  frame[3] = char(b3);
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

std::string ID3v1(std::string_view title, std::string_view artist, std::string_view album,
                  std::string_view year, std::string_view comment, int track, int genre) {
  std::string t = "TAG";
  // Cuts or zero-pads to exactly n bytes, as the readers find these fields by fixed offset.
  auto field = [&](std::string_view s, size_t n) {
    std::string f(s.substr(0, n));
    f.resize(n, '\0');
    t += f;
  };
  field(title, 30);
  field(artist, 30);
  field(album, 30);
  field(year, 4);
  // The ID3v1.1 form gives up the comment's last two bytes for a zero and the track number; 28 + 1
  // + 1 keeps the tag at 128 bytes.
  if (track > 0) {
    field(comment, 28);
    t += '\0';
    t += char(track);
  } else {
    field(comment, 30);
  }
  t += char(genre);
  return t;
}

std::string ID3v2Frame(int version, std::string_view id, std::string_view data) {
  const uint32_t n = uint32_t(data.size());
  // Version 2 has a three-letter id, a three-byte size and no flags, so the caller's id must have
  // the right length. For 200 bytes of data, version 3 writes 00 00 00 C8 and version 4 writes 00
  // 00 01 48.
  if (version == 2) return std::string(id) + BE24(n) + std::string(data);
  return std::string(id) + (version == 4 ? Synchsafe(n) : BE32(n)) + std::string(2, '\0') + std::string(data);
}

std::string ID3v2Tag(int version, const std::vector<std::string>& frames, size_t padding, int flags) {
  std::string body;
  for (const auto& f : frames) body += f;
  body += std::string(padding, '\0');
  // The size covers frames and padding but not the ten header bytes.
  return std::string("ID3") + char(version) + '\0' + char(flags) + Synchsafe(uint32_t(body.size())) + body;
}

std::string FlacStreamInfo(uint32_t rate, int channels, int bits, uint64_t samples) {
  std::string d(34, '\0');
  d[0] = 0x10;  // min block size 4096
  // Maximum block size, equal to the minimum.
  d[2] = 0x10;
  // From here fields cross byte borders: 20 bits of rate, 3 of channels - 1, 5 of bits - 1 and 36
  // of samples. 44100 Hz, 2 channels and 16 bits give 0A C4 42 F0, where the last four bits are
  // the top of the sample count.
  d[10] = char(rate >> 12 & 0xFF);
  d[11] = char(rate >> 4 & 0xFF);
  d[12] = char((rate & 0x0F) << 4 | (channels - 1) << 1 | ((bits - 1) >> 4 & 1));
  d[13] = char(((bits - 1) & 0x0F) << 4 | (samples >> 32 & 0x0F));
  d[14] = char(samples >> 24 & 0xFF);
  d[15] = char(samples >> 16 & 0xFF);
  d[16] = char(samples >> 8 & 0xFF);
  d[17] = char(samples & 0xFF);
  return d;
}

std::string VorbisCommentBlock(std::string_view vendor, const std::vector<std::string>& comments) {
  // Lengths are little-endian even inside FLAC, whose own block sizes are big-endian. The framing
  // bit that Ogg Vorbis puts after the comments is not added.
  std::string d = LE32(uint32_t(vendor.size())) + std::string(vendor) + LE32(uint32_t(comments.size()));
  for (const auto& c : comments) d += LE32(uint32_t(c.size())) + c;
  return d;
}

std::string Flac(uint32_t rate, int channels, int bits, uint64_t samples, const std::vector<FlacBlock>& blocks,
                 size_t audio) {
  std::string out = "fLaC";
  const std::string si = FlacStreamInfo(rate, channels, bits, samples);
  // STREAMINFO is type 0, so this byte carries just the last-block flag, set when no further block
  // follows.
  out += char(blocks.empty() ? 0x80 : 0x00) + BE24(uint32_t(si.size())) + si;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    out += char((last ? 0x80 : 0) | blocks[i].type) + BE24(uint32_t(blocks[i].data.size())) + blocks[i].data;
  }
  return out + std::string(audio, '\x55');
}

std::string OggPage(std::string_view data, int64_t granule, uint32_t serial, uint32_t seq, int flags) {
  std::string lacing;
  size_t n = data.size();
  // 600 bytes give 255, 255, 90. An exact multiple needs a closing zero, so 255 bytes give 255, 0;
  // without it the packet would run on into the next page. The count must fit one byte, which
  // limits data to 65024 bytes.
  while (n >= 255) {
    lacing += char(255);
    n -= 255;
  }
  lacing += char(n);
  return std::string("OggS") + '\0' + char(flags) + LE64(uint64_t(granule)) + LE32(serial) + LE32(seq) +
         LE32(0) + char(lacing.size()) + lacing + std::string(data);
}

std::string VorbisIdHeader(int channels, uint32_t rate, int32_t nominal) {
  return std::string("\x01vorbis", 7) + LE32(0) + char(channels) + LE32(rate) + LE32(0) + LE32(uint32_t(nominal)) +
         LE32(0) + char(0xB8) + char(1);
}

std::string OpusHead(int channels, uint32_t inputRate) {
  return std::string("OpusHead") + char(1) + char(channels) + LE16(312) + LE32(inputRate) + LE16(0) + char(0);
}

std::string SpeexHeader(uint32_t rate, int channels) {
  std::string h = "Speex   ";
  std::string version = "1.2.0";
  version.resize(20, '\0');
  // 8 + 20 bytes of text and thirteen numbers make 80 bytes, the size the header states for
  // itself.
  h += version + LE32(1) + LE32(80) + LE32(rate) + LE32(1) + LE32(4) + LE32(uint32_t(channels)) +
       LE32(uint32_t(-1)) + LE32(320) + LE32(0) + LE32(1) + LE32(0) + LE32(0) + LE32(0);
  return h;
}

std::string Chunk(std::string_view id, std::string_view data) {
  return std::string(id) + LE32(uint32_t(data.size())) + std::string(data);
}

std::string Wave(int channels, uint32_t rate, int bits, uint32_t dataSize, std::string_view extra) {
  // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 44100 Hz 176400
  // bytes a second.
  const uint32_t align = uint32_t(channels * bits / 8);
  const std::string fmt = LE16(1) + LE16(uint32_t(channels)) + LE32(rate) + LE32(rate * align) + LE16(align) +
                          LE16(uint32_t(bits));
  const std::string body = "WAVE" + std::string(extra) + Chunk("fmt ", fmt) + Chunk("data", std::string(dataSize, '\0'));
  return "RIFF" + LE32(uint32_t(body.size())) + body;
}

std::string ApeTag(const std::vector<ApeItem>& items, uint32_t version) {
  std::string body;
  for (const auto& i : items) body += LE32(uint32_t(i.value.size())) + LE32(i.flags) + i.key + '\0' + i.value;
  // The size counts the items and the 32-byte footer.
  const uint32_t size = uint32_t(body.size() + 32);
  return body + "APETAGEX" + LE32(version) + LE32(size) + LE32(uint32_t(items.size())) + LE32(0) +
         std::string(8, '\0');
}

std::string Guid(std::string_view t) {
  // Text form: first three groups little-endian, the rest as written.
  auto hex = [&](size_t pos) {
    unsigned v = 0;
    std::sscanf(std::string(t.substr(pos, 2)).c_str(), "%2x", &v);
    return char(v);
  };
  std::string g;
  // The offsets point at digit pairs in the text and step over the dashes: 75B22630 is read from
  // its end and gives 30 26 B2 75.
  for (size_t p : {6, 4, 2, 0}) g += hex(p);
  for (size_t p : {11, 9}) g += hex(p);
  for (size_t p : {16, 14}) g += hex(p);
  for (size_t p : {19, 21, 24, 26, 28, 30, 32, 34}) g += hex(p);
  return g;
}

std::string AsfObject(std::string_view guid, std::string_view body) {
  // An object's size includes its own 16-byte GUID and 8-byte size field, hence 24.
  return Guid(guid) + LE64(24 + body.size()) + std::string(body);
}

std::string AsfHeader(const std::vector<std::string>& objects) {
  std::string body;
  for (const auto& o : objects) body += o;
  return AsfObject("75B22630-668E-11CF-A6D9-00AA0062CE6C", LE32(uint32_t(objects.size())) + "\x01\x02" + body);
}

}  // namespace fx
