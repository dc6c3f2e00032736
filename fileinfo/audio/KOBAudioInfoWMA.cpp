/*
 * Walks the objects inside the ASF header and passes the four kinds it knows to ReadObject, which
 * gathers their values in Data_. The public fields are filled from Data_ only after the numbers
 * pass a plausibility test, so a false result leaves them at their defaults. A file without the
 * ASF header GUID skips the walk and fails that same test, as Data_ then holds no rates.
 */
#include "fileinfo/audio/KOBAudioInfoWMA.h"

#include "fileinfo/audio/AudioCommon.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

using namespace audio_common;

// GUIDs as stored (the first three groups little-endian).
const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
// The explicit length is needed because the GUIDs contain zero bytes, where a plain C string would
// end.
const std::string kFilePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kStreamPropertiesGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kContentDescriptionGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kExtendedContentGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// The index of a name is its slot in Texts, so both orders must match. The names are in capitals
// because the key is upper-cased before the comparison.
constexpr const char* kNames[8] = {"WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK",
                                   "WM/YEAR",  "WM/GENRE",  "WM/DESCRIPTION", "WM/PARTOFSET"};

// The first min(n / 2, 250) UTF-16LE code units of an n-byte string.
std::u16string FieldString(TByteCursor& c, uint32_t n) {
  // Takes the full n bytes even when the text is cut at the limit, so that the cursor stands at
  // the next field. Past the end the view is empty and so is the result.
  const std::string_view bytes = c.Take(n);
  std::u16string s;
  const size_t units = std::min<size_t>(bytes.size() / 2, TWMATag::kMaxStringUnits);
  s.reserve(units);
  for (size_t i = 0; i < units; ++i)
    s += static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return s;
}

}  // namespace

// A number must fill the text up to its end or a NUL: " 7" gives 7, but "7/12" gives 0.
int32_t ASFTrackNumber(std::u16string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  const size_t digits = i;
  int64_t v = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    v = v * 10 + (t[i++] - u'0');
    // Stops long digit runs before the 64-bit value can overflow. 2147483648 itself passes here
    // because it is valid with a minus sign; without one the range check at the end turns it into
    // 0.
    if (v > 0x80000000LL) return 0;
  }
  if (i == digits || (i < t.size() && t[i] != u'\0')) return 0;
  if (negative) v = -v;
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

void TWMATag::Clear() { *this = TWMATag(); }

TAudioInfoChannels TWMATag::GetChannels() const { return Channels == 1 ? aicMono : Channels == 2 ? aicStereo : aicUnknown; }

bool TWMATag::ReadFromFile(const std::string& AFileName) {
  Clear();
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  return ReadFromFile(f);
}

// ABody starts with the object's own 24-byte header, hence the first skip. Numbers are stored only
// if the cursor has not failed, so a short object leaves earlier values alone.
void TWMATag::ReadObject(std::string_view AGuid, std::string_view ABody) {
  TByteCursor c(ABody);
  c.Skip(24);
  if (AGuid == kFilePropertiesGuid) {
    c.Skip(76);
    const uint32_t v = c.U32LE();
    if (!c.Failed()) Data_.MaxBitRate = static_cast<int32_t>(v);
  } else if (AGuid == kStreamPropertiesGuid) {
    c.Skip(56);
    const uint16_t ch = c.U16LE();
    const uint32_t rate = c.U32LE(), bytes = c.U32LE();
    if (!c.Failed()) {
      Data_.Channels = ch;
      Data_.SampleRate = static_cast<int32_t>(rate);
      Data_.ByteRate = static_cast<int32_t>(bytes);
    }
  } else if (AGuid == kContentDescriptionGuid) {
    uint16_t len[5];
    // The five lengths stand together before the texts, so all are read first.
    for (auto& l : len) l = c.U16LE();
    static const int kSlots[5] = {0, 1, -1, 6, -1};  // title, author, copyright, description, rating
    for (int i = 0; i < 5 && !c.Failed(); ++i) {
      if (len[i] == 0) continue;
      // Texts without a slot are taken too, since the next text begins right after them.
      std::u16string s = FieldString(c, len[i]);
      if (!c.Failed() && kSlots[i] >= 0) Data_.Texts[static_cast<size_t>(kSlots[i])] = std::move(s);
    }
  } else if (AGuid == kExtendedContentGuid) {
    const uint16_t count = c.U16LE();
    for (uint32_t i = 0; i < count && !c.Failed(); ++i) {
      const std::u16string name = FieldString(c, c.U16LE());
      const uint16_t type = c.U16LE();
      const uint16_t valueLen = c.U16LE();
      if (c.Failed()) break;
      // Only type 0 holds text; other values are skipped by their length to reach the next entry.
      if (type != 0) {
        c.Skip(valueLen);
        continue;
      }
      std::u16string value = FieldString(c, valueLen);
      if (c.Failed()) break;
      // Upper-casing makes the match ignore case: "WM/Year" finds the slot of "WM/YEAR". A later
      // match overwrites an earlier one, including a text from the content description.
      const std::string key = UTF8UpperCase(Trim33(UTF16ToUTF8(name)));
      for (size_t k = 0; k < 8; ++k)
        if (key == kNames[k]) Data_.Texts[k] = value;
    }
  }
}

bool TWMATag::ReadFromFile(TFileBytes& AFile) {
  Clear();
  if (!AFile.IsOpen()) return false;
  const uint64_t size = AFile.Size();
  Data_.FileSize = static_cast<int64_t>(size);
  std::string h;
  if (!AFile.ReadExact(0, 30, h)) return false;
  if (h.compare(0, 16, kHeaderGuid) == 0) {
    const uint32_t count = TByteCursor(std::string_view(h).substr(24)).U32LE();
    uint64_t pos = 30;
    // `pos` cannot pass `size`, because a larger object ends the walk, so the unsigned subtraction
    // does not wrap.
    for (uint32_t i = 0; i < count && i < kMaxObjects && size - pos >= 24; ++i) {
      std::string oh;
      if (!AFile.ReadExact(pos, 24, oh)) return false;
      TByteCursor c(oh);
      const std::string_view guid = c.Take(16);
      const uint64_t objectSize = c.U64LE();
      // An object smaller than its header or beyond the file ends the walk.
      if (objectSize < 24 || objectSize > size - pos) break;
      if (guid == kFilePropertiesGuid || guid == kStreamPropertiesGuid || guid == kContentDescriptionGuid ||
          guid == kExtendedContentGuid) {
        std::string body;
        // An object above the limit is read in part. Entries that fit are kept, and the one cut
        // off fails the cursor and ends the parsing.
        const size_t n = objectSize < kMaxObjectRead ? static_cast<size_t>(objectSize) : kMaxObjectRead;
        if (!AFile.ReadExact(pos, n, body)) return false;
        ReadObject(guid, body);
      }
      pos += objectSize;
    }
  }
  const TFileData& d = Data_;
  // Also guards the arithmetic below: MaxBitRate is a divisor, and a ByteRate under 40000 cannot
  // overflow when multiplied by 8.
  const bool plausible = d.MaxBitRate > 0 && d.MaxBitRate < 320000 && (d.Channels == 1 || d.Channels == 2) &&
                         d.SampleRate >= 8000 && d.SampleRate <= 96000 && d.ByteRate > 0 && d.ByteRate < 40000;
  if (!plausible) return false;
  Valid = true;
  FileSize = d.FileSize;
  Channels = static_cast<uint8_t>(d.Channels);
  SampleRate = d.SampleRate;
  // An estimate from the whole file size: 1,000,000 bytes at 128,000 bits per second give 62.5 s.
  Duration = static_cast<double>(d.FileSize) * 8 / d.MaxBitRate;
  // Kilobits per second, cut to an integer: 16,000 bytes per second give 128.
  BitRate = d.ByteRate * 8 / 1000;
  auto text = [&](size_t slot) { return Trim33(UTF16ToUTF8(d.Texts[slot])); };
  Title = text(0);
  Artist = text(1);
  Album = text(2);
  Track = ASFTrackNumber(d.Texts[3]);
  Year = text(4);
  Genre = text(5);
  Comment = text(6);
  DiscNumber = text(7);
  return true;
}
