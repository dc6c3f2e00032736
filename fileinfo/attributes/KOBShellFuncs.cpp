/*
 * Finds star ratings and shortcut targets in the raw bytes of files. GetFileRatingValue picks a
 * reader by extension; the reader walks the blocks of its format to the rating and brings it to a
 * shell value, mostly through XMPRatingValue or POPMRatingValue, and RatingToStars turns that into
 * 0 to 5 stars. Step and size caps bound the walks, and data that does not fit its format ends in
 * 0 or an empty text. The shortcut readers look at no more than kShortcutMaxBytes, and GetLongPath
 * resolves a path by itself.
 */
#include "fileinfo/attributes/KOBShellFuncs.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "fileinfo/audio/AudioCommon.h"
#include "fileinfo/common/ByteCursor.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/ini/KOBDocINI.h"

namespace {

constexpr char kXMPJpegHeader[] = "http://ns.adobe.com/xap/1.0/";  // followed by a NUL
// The XMP uuid box of MP4 files: BE7ACFCB-97A9-42E8-9C71-999491E3AFAC.
constexpr unsigned char kXMPUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                        0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
// ASF header object and extended content description object, as stored.
constexpr unsigned char kASFHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kASFExtContent[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// The .lnk header size and its class id 00021401-0000-0000-C000-000000000046.
constexpr uint32_t kLinkHeaderSize = 0x4C;
constexpr unsigned char kLinkCLSID[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Fewer than n bytes count as different, which keeps memcmp inside the view; bytes after the first
// n are ignored.
bool Same(std::string_view bytes, const unsigned char* id, size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), id, n) == 0;
}

// Steps from segment to segment behind the two start bytes until one carries the XMP header; the
// rating in that first packet decides.
int32_t JPEGRating(TFileBytes& f) {
  std::string head;
  if (!f.ReadExact(0, 2, head) || head != "\xFF\xD8") return 0;
  uint64_t pos = 2;
  for (int step = 0; step < kRatingMaxSteps; ++step) {
    if (!f.ReadExact(pos, 4, head)) return 0;
    TByteCursor c(head);
    const uint8_t ff = c.U8(), marker = c.U8();
    const uint16_t len = c.U16BE();
    // The length counts its own two bytes, so a value below 2 cannot be right.
    if (ff != 0xFF || marker == 0xDA || marker == 0xD9 || len < 2) return 0;  // image data: no more metadata
    // sizeof counts the closing NUL, 29 bytes in all, so len must exceed 31: two length bytes, the
    // header and at least one byte of XMP. A segment of the same marker with another header is
    // passed over.
    if (marker == 0xE1 && len > sizeof kXMPJpegHeader + 2) {
      std::string seg;
      if (!f.ReadExact(pos + 4, len - 2u, seg)) return 0;
      if (seg.compare(0, sizeof kXMPJpegHeader, std::string_view(kXMPJpegHeader, sizeof kXMPJpegHeader)) == 0)
        return shell_detail::XMPRatingValue(std::string_view(seg).substr(sizeof kXMPJpegHeader));
    }
    // Two marker bytes plus a length that includes itself: a segment at 2 with length 16 is
    // followed by one at 20.
    pos += 2u + len;
  }
  return 0;
}

// Looks through the first directory of the file for the XMP entry; later directories are not
// visited.
int32_t TIFFRating(TFileBytes& f) {
  std::string head;
  if (!f.ReadExact(0, 8, head)) return 0;
  // The explicit count of 4 is needed because the signatures contain a NUL, at which a plain C
  // string comparison would stop.
  const bool le = head.compare(0, 4, "II*\0", 4) == 0;
  if (!le && head.compare(0, 4, "MM\0*", 4) != 0) return 0;
  TByteCursor h(head);
  h.Skip(4);
  const uint64_t ifd = le ? h.U32LE() : h.U32BE();
  std::string countBytes;
  if (!f.ReadExact(ifd, 2, countBytes)) return 0;
  TByteCursor cc(countBytes);
  const uint16_t count = le ? cc.U16LE() : cc.U16BE();
  std::string entries;
  if (!f.ReadExact(ifd + 2, size_t{count} * 12, entries)) return 0;
  TByteCursor c(entries);
  for (uint16_t i = 0; i < count; ++i) {
    // All four fields, 12 bytes together, are read before an entry can be skipped, so the cursor
    // then stands at the next entry.
    const uint16_t tag = le ? c.U16LE() : c.U16BE();
    const uint16_t type = le ? c.U16LE() : c.U16BE();
    const uint32_t n = le ? c.U32LE() : c.U32BE();
    const uint32_t offset = le ? c.U32LE() : c.U32BE();
    // Tag 700 holds the XMP packet as bytes (type BYTE or UNDEFINED).
    if (tag != 700 || (type != 1 && type != 7)) continue;
    if (n > kRatingMaxMetadataBytes) return 0;
    std::string xmp;
    // A value of up to four bytes lies in the offset field itself, which the cursor has just
    // passed; longer ones lie at that offset in the file.
    if (n <= 4) xmp = std::string(entries.substr(c.Pos() - 4, n));
    else if (!f.ReadExact(offset, n, xmp)) return 0;
    return shell_detail::XMPRatingValue(xmp);
  }
  return 0;
}

// Walks the boxes between `from` and `to`; returns the XMP packet of an XMP
// uuid box or of moov/udta/XMP_.
bool MP4FindXMP(TFileBytes& f, uint64_t from, uint64_t to, int depth, int& steps, std::string& xmp) {
  uint64_t pos = from;
  // The step counter is shared with the nested calls, so the cap holds for the whole file and not
  // for each level.
  while (pos < to && to - pos >= 8 && ++steps < kRatingMaxSteps) {
    std::string hdr;
    // A last box of 8 to 15 bytes cannot give 16, so the short header is tried as well.
    if (!f.ReadExact(pos, 16, hdr) && !f.ReadExact(pos, 8, hdr)) return false;
    TByteCursor c(hdr);
    uint64_t size = c.U32BE();
    const std::string_view type = c.Take(4);
    uint64_t headLen = 8;
    if (size == 1) {
      size = c.U64BE();
      headLen = 16;
      // Size 1 announces a 64-bit size after the type; it is absent when only the short header
      // could be read.
      if (c.Failed()) return false;
    } else if (size == 0) {
      size = to - pos;  // to the end
    }
    // A box must hold its own header and end within its parent. The first keeps pos moving
    // forward, the second keeps nested walks inside their range.
    if (size < headLen || size > to - pos) return false;
    const uint64_t body = pos + headLen, bodyLen = size - headLen;
    if (type == "uuid" && bodyLen > 16) {
      std::string id;
      if (f.ReadExact(body, 16, id) && Same(id, kXMPUuid, 16)) {
        if (bodyLen - 16 > kRatingMaxMetadataBytes) return false;
        return f.ReadExact(body + 16, bodyLen - 16, xmp);
      }
    } else if (type == "XMP_" && depth == 2) {
      if (bodyLen > kRatingMaxMetadataBytes) return false;
      return f.ReadExact(body, bodyLen, xmp);
    } else if ((type == "moov" && depth == 0) || (type == "udta" && depth == 1)) {
      // Without a find inside this box the walk goes on with the next one.
      if (MP4FindXMP(f, body, body + bodyLen, depth + 1, steps, xmp)) return true;
    }
    pos += size;
  }
  return false;
}

int32_t MP4Rating(TFileBytes& f) {
  std::string xmp;
  int steps = 0;
  return MP4FindXMP(f, 0, f.Size(), 0, steps, xmp) ? shell_detail::XMPRatingValue(xmp) : 0;
}

// Walks the frames of an ID3v2 tag at the start of the file; the first popularimeter frame decides
// the rating.
int32_t ID3Rating(TFileBytes& f) {
  std::string head;
  if (!f.ReadExact(0, 10, head) || head.compare(0, 3, "ID3") != 0) return 0;
  TByteCursor h(head);
  h.Skip(3);
  const uint8_t major = h.U8();
  h.Skip(1);
  const uint8_t flags = h.U8();
  // Synchsafe numbers use seven bits of each byte: 00 00 02 01 is 2 * 128 + 1 = 257.
  const uint32_t tagSize = h.Synchsafe32();
  if (h.Failed() || major < 2 || major > 4) return 0;
  // The stored size leaves out the 10-byte tag header.
  const uint64_t end = 10 + uint64_t{tagSize};
  uint64_t pos = 10;
  if (major >= 3 && (flags & 0x40)) {  // an extended header comes first
    std::string ext;
    if (!f.ReadExact(pos, 4, ext)) return 0;
    TByteCursor e(ext);
    // Version 2.4 counts the size field in the extended header's size, 2.3 does not: a 2.3 size of
    // 6 moves pos from 10 to 20.
    pos += major == 4 ? e.Synchsafe32() : 4u + e.U32BE();
  }
  // Version 2.2 has 3 bytes of id and 3 of size; later ones have 4 of id, 4 of size and 2 of
  // flags.
  const size_t frameHead = major == 2 ? 6 : 10;
  for (int step = 0; step < kRatingMaxSteps && pos < end && end - pos >= frameHead; ++step) {
    std::string fh;
    if (!f.ReadExact(pos, frameHead, fh)) return 0;
    TByteCursor c(fh);
    const std::string_view id = c.Take(major == 2 ? 3 : 4);
    uint32_t size = major == 2 ? c.U24BE() : (major == 4 ? c.Synchsafe32() : c.U32BE());
    if (c.Failed() || id[0] == '\0') return 0;  // padding or a damaged frame
    // The loop condition guarantees room for a frame header, so this subtraction cannot wrap.
    if (size > end - pos - frameHead) return 0;
    if (id == "POPM" || id == "POP") {
      std::string body;
      if (size > 4096 || !f.ReadExact(pos + frameHead, size, body)) return 0;
      const size_t nul = body.find('\0');
      // The rating byte follows the NUL of the leading text, so there must be at least one byte
      // after it.
      if (nul == std::string::npos || nul + 1 >= body.size()) return 0;
      return shell_detail::POPMRatingValue(static_cast<uint8_t>(body[nul + 1]));
    }
    pos += frameHead + size;
  }
  return 0;
}

// Reads the whole header object into memory, then looks through its child objects for the extended
// content description and in there for the shared user rating.
int32_t ASFRating(TFileBytes& f) {
  std::string head;
  if (!f.ReadExact(0, 30, head) || !Same(head, kASFHeader, 16)) return 0;
  TByteCursor h(head);
  h.Skip(16);
  const uint64_t headerSize = h.U64LE();
  const uint32_t objects = h.U32LE();
  if (headerSize < 30 || headerSize > kRatingMaxMetadataBytes) return 0;
  std::string header;
  if (!f.ReadExact(0, static_cast<size_t>(headerSize), header)) return 0;
  TByteCursor c(header);
  c.Skip(30);
  for (uint32_t i = 0; i < objects && i < static_cast<uint32_t>(kRatingMaxSteps) && !c.Failed(); ++i) {
    const size_t start = c.Pos();
    const std::string_view id = c.Take(16);
    const uint64_t size = c.U64LE();
    // An object's size includes its id and the size field, 24 bytes; a smaller one could stop the
    // walk from advancing.
    if (c.Failed() || size < 24 || size > header.size() - start) return 0;
    if (Same(id, kASFExtContent, 16)) {
      TByteCursor e(std::string_view(header).substr(start + 24, size - 24));
      const uint16_t count = e.U16LE();
      for (uint16_t k = 0; k < count && !e.Failed(); ++k) {
        // Name and value each follow a 16-bit length in bytes. Both are taken before the name is
        // compared, so a skipped entry leaves the cursor at the next one.
        const std::string_view name = e.Take(e.U16LE());
        const uint16_t type = e.U16LE();
        const std::string_view value = e.Take(e.U16LE());
        if (e.Failed()) return 0;
        std::u16string wide;
        for (size_t b = 0; b + 1 < name.size(); b += 2)
          wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(name[b]) |
                                               (static_cast<unsigned char>(name[b + 1]) << 8)));
        while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
        if (wide != u"WM/SharedUserRating") continue;
        TByteCursor v(value);
        int64_t number = 0;
        if (type == 3) number = v.U32LE();                               // DWORD
        else if (type == 4) number = static_cast<int64_t>(v.U64LE() & 0x7FFFFFFF);  // QWORD
        else if (type == 5) number = v.U16LE();                          // WORD
        else return 0;
        if (v.Failed()) return 0;
        // Taken as stored, without the scaling the other formats get: 99 stays 99, which makes
        // five stars.
        return static_cast<int32_t>(std::clamp<int64_t>(number, 0, INT32_MAX));
      }
      return 0;
    }
    // Placed by the object's size, so it does not matter how much of the object was read.
    c.Seek(start + size);
  }
  return 0;
}

// A counted string of the .lnk string data: characters (UTF-16LE with
// AUnicode, else the system's ANSI code page) after a 16-bit count.
std::string LinkString(TByteCursor& c, bool unicode) {
  const uint16_t n = c.U16LE();
  // Taking the bytes moves the cursor past the string, which is why GetLinkTarget also calls this
  // for a text it drops.
  const std::string_view raw = c.Take(unicode ? size_t{n} * 2 : n);
  if (c.Failed()) return {};
  if (!unicode) return SingleByteToUTF8(raw, AnsiCodePage());
  std::u16string wide;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                         (static_cast<unsigned char>(raw[i + 1]) << 8)));
  return UTF16ToUTF8(wide);
}

// A NUL-terminated text at `offset` of `block`, ANSI or UTF-16LE.
std::string LinkInfoText(std::string_view block, uint32_t offset, bool unicode) {
  // Offset 0 means that the text is absent; other offsets count from the start of the block.
  if (offset == 0 || offset >= block.size()) return {};
  const std::string_view rest = block.substr(offset);
  if (!unicode) return SingleByteToUTF8(rest.substr(0, rest.find('\0')), AnsiCodePage());
  std::u16string wide;
  // A text without a NUL ends with the block, and an odd last byte is left out.
  for (size_t i = 0; i + 1 < rest.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                             (static_cast<unsigned char>(rest[i + 1]) << 8));
    if (u == 0) break;
    wide.push_back(u);
  }
  return UTF16ToUTF8(wide);
}

// Puts exactly one separator between the parts when the base has none at its end: "C:\docs" and
// "a.txt" give "C:\docs\a.txt", while "C:\" gets no second backslash. With either part empty the
// other is returned alone.
std::string JoinLinkPath(const std::string& base, const std::string& suffix) {
  if (suffix.empty()) return base;
  if (base.empty() || base.back() == '\\') return base + suffix;
  return base + "\\" + suffix;
}

}  // namespace

namespace shell_detail {

// Turns the star count of an XMP packet into the shell value: Rating="3" picks kScale[2], 50,
// which RatingToStars reads as 3 again. The first place where a key is found decides, even when no
// usable number follows it.
int32_t XMPRatingValue(std::string_view AXMP) {
  for (const std::string_view key : {"xmp:Rating", "xap:Rating"}) {
    const size_t at = AXMP.find(key);
    if (at == std::string_view::npos) continue;
    // Attribute form xmp:Rating="3" or element form <xmp:Rating>3</xmp:Rating>.
    size_t p = at + key.size();
    while (p < AXMP.size() && (AXMP[p] == '=' || AXMP[p] == '"' || AXMP[p] == '\'' || AXMP[p] == '>' ||
                               static_cast<unsigned char>(AXMP[p]) <= 32))
      ++p;
    bool negative = false;
    // The sign is consumed either way; a negative rating then counts as none.
    if (p < AXMP.size() && (AXMP[p] == '-' || AXMP[p] == '+')) negative = AXMP[p++] == '-';
    int64_t stars = 0;
    size_t digits = 0;
    // Nine digits cannot overflow the sum, and reading stops at a decimal point, so "3.7" counts
    // as 3.
    while (p < AXMP.size() && AXMP[p] >= '0' && AXMP[p] <= '9' && digits < 9) {
      stars = stars * 10 + (AXMP[p++] - '0');
      ++digits;
    }
    if (digits == 0 || negative || stars < 1) return 0;
    static constexpr int32_t kScale[] = {1, 25, 50, 75, 99};
    // More than five stars are taken as five, which keeps the index inside the table.
    return kScale[std::min<int64_t>(stars, 5) - 1];
  }
  return 0;
}

// Scales 0 to 255 down to 0 to 99, rounding up so that the smallest rating is not lost: 1 gives
// 353 / 255 = 1, 128 gives 12926 / 255 = 50, 255 gives 99, and 0 stays 0.
int32_t POPMRatingValue(uint8_t AByte) { return (AByte * 99 + 254) / 255; }

}  // namespace shell_detail

int32_t RatingToStars(int32_t AShellValue) {
  // The values XMPRatingValue gives, 1, 25, 50, 75 and 99, each fall into a range of their own
  // below.
  if (AShellValue <= 0) return 0;
  if (AShellValue <= 11) return 1;
  if (AShellValue <= 35) return 2;
  if (AShellValue <= 66) return 3;
  if (AShellValue <= 85) return 4;
  return 5;
}

int32_t GetFileRatingValue(const std::string& AFileName) {
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return 0;
  const std::string ext = audio_common::UpperASCII(ExtractExtNoDot(AFileName));
  // Stays 0 for an extension that has no reader here.
  int32_t value = 0;
  try {
    if (ext == "JPG" || ext == "JFIF") value = JPEGRating(f);
    else if (ext == "TIF" || ext == "TIFF") value = TIFFRating(f);
    else if (ext == "MP4" || ext == "MOV" || ext == "M4A") value = MP4Rating(f);
    else if (ext == "MP3") value = ID3Rating(f);
    else if (ext == "WMA" || ext == "WMV") value = ASFRating(f);
  } catch (const std::exception&) {
    value = 0;  // out of memory inside the caps: no rating
  }
  return std::max(value, 0);
}

int32_t GetFileRating(const std::string& AFileName) { return RatingToStars(GetFileRatingValue(AFileName)); }

// Prefers the full path from the link information, local before network, and falls back to the
// relative path of the string data.
std::string GetLinkTarget(const std::string& AFileName) {
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return {};
  std::string bytes;
  if (!f.Read(0, static_cast<size_t>(std::min<uint64_t>(f.Size(), kShortcutMaxBytes)), bytes)) return {};
  TByteCursor c(bytes);
  if (c.U32LE() != kLinkHeaderSize || !Same(c.Take(16), kLinkCLSID, 16)) return {};
  const uint32_t flags = c.U32LE();
  c.Seek(kLinkHeaderSize);
  if (c.Failed()) return {};
  const bool unicode = flags & 0x80;
  // The list's length does not include its own two bytes, which have been read by the time Skip
  // runs.
  if (flags & 0x01) c.Skip(c.U16LE());  // the shell's item id list: not a path
  std::string target;
  if (flags & 0x02) {
    const size_t start = c.Pos();
    const uint32_t size = c.U32LE();
    // The size includes its own four bytes, already read, hence the 4 added to what is left.
    if (c.Failed() || size < 0x1C || size > c.Left() + 4) return {};
    // The offsets read below count from the start of this block, so the texts are looked up in the
    // view and not in the file.
    const std::string_view info = std::string_view(bytes).substr(start, size);
    TByteCursor i(info);
    i.Skip(4);
    const uint32_t headerSize = i.U32LE();
    const uint32_t infoFlags = i.U32LE();
    i.Skip(4);  // volume id
    const uint32_t localBase = i.U32LE();
    const uint32_t network = i.U32LE();
    const uint32_t suffix = i.U32LE();
    uint32_t localBaseW = 0, suffixW = 0;
    // Only a longer header has the UTF-16 offsets; left at 0, they make the ANSI texts count.
    if (headerSize >= 0x24) {
      localBaseW = i.U32LE();
      suffixW = i.U32LE();
    }
    if (i.Failed()) return {};
    const std::string suffixText =
        suffixW ? LinkInfoText(info, suffixW, true) : LinkInfoText(info, suffix, false);
    if (infoFlags & 0x01) {
      const std::string base = localBaseW ? LinkInfoText(info, localBaseW, true) : LinkInfoText(info, localBase, false);
      target = JoinLinkPath(base, suffixText);
    } else if ((infoFlags & 0x02) && network < info.size()) {
      // The network share: its name lies at NetNameOffset of that block.
      TByteCursor n(info.substr(network));
      const uint32_t nsize = n.U32LE();
      n.Skip(4);
      const uint32_t netName = n.U32LE();
      n.Skip(8);
      const uint32_t netNameW = nsize >= 0x1C ? n.U32LE() : 0;
      // The share block must end inside the link information before its name is looked up.
      if (!n.Failed() && nsize <= info.size() - network) {
        const std::string_view block = info.substr(network, nsize);
        const std::string share = netNameW ? LinkInfoText(block, netNameW, true) : LinkInfoText(block, netName, false);
        target = JoinLinkPath(share, suffixText);
      }
    }
    // Goes to the string data behind the block, wherever the reads above ended.
    c.Seek(start + size);
  }
  if (!target.empty()) return target;
  // Without link information the string data may still hold a relative path.
  if (flags & 0x04) LinkString(c, unicode);  // the description
  // The relative path lies behind the description, so the call above must have moved the cursor
  // over it first.
  if ((flags & 0x08) && !c.Failed()) return LinkString(c, unicode);
  return {};
}

std::string GetInternetShortcutURL(const std::string& AFileName) {
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return {};
  std::string text;
  if (!f.Read(0, static_cast<size_t>(std::min<uint64_t>(f.Size(), kShortcutMaxBytes)), text)) return {};
  TDocINI ini;
  ini.LoadFromText(text);
  // The file's bytes are taken as UTF-8 whatever they hold.
  return ValidUTF8(ini.ReadString("InternetShortcut", "URL", ""));
}

// Gives the absolute path with links resolved, or an empty text when the path is empty, not found
// or cannot be resolved.
std::string GetLongPath(const std::string& APath) {
  if (APath.empty() || !LookUnderLinkRule(APath).Found()) return {};
  // Resolved as a source's path is reached: links followed under the link
  // rule, the one at its name too.
  TSafeWriteTarget inPlace;
  inPlace.SourceInPlace = true;
  std::string real;
  TSafeWriteReport report;
  if (!ResolveWritePath(APath, inPlace, real, report)) return {};
  std::error_code ec;
  // A relative result is completed with the current folder. Normalizing works on the text alone,
  // "/a/b/../c" to "/a/c", so it comes after the links were followed.
  const std::filesystem::path p = std::filesystem::absolute(real, ec);
  return ec ? std::string() : p.lexically_normal().string();
}
