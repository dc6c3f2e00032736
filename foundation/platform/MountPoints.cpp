/*
 * Scans a mountinfo table line by line, compares each row's major:minor pair with that of the
 * wanted device number, and returns the unescaped mount point of the matching row. The overload
 * that takes only a device reads the live table and hands its text to the parsing one, which opens
 * no file itself.
 */
#include "foundation/platform/MountPoints.h"

#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// mountinfo escapes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(std::string_view AField) {
  std::string out;
  out.reserve(AField.size());
  for (size_t i = 0; i < AField.size(); ++i) {
    // Three characters must follow the backslash, so the reads below stay in range; a shorter tail
    // is copied unchanged.
    if (AField[i] == '\\' && AField.size() - i > 3) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        const char c = AField[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      // "\040" runs through 0, 4, 32 and gives a space; "\400" would be 256, too big for a byte,
      // and stays literal.
      if (octal && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += AField[i];
  }
  return out;
}

}  // namespace

std::string MountPointOfDevice(uint64_t ADevice, const std::string& AMountInfo) {
  const unsigned wantMajor = major(ADevice), wantMinor = minor(ADevice);
  std::string found;
  std::string_view rest(AMountInfo);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Without a final newline, end + 1 would wrap to 0 and the loop would never finish.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Fields: id, parent id, major:minor, root, mount point, …
    std::string_view fields[5];
    std::string_view at = line;
    size_t n = 0;
    for (; n < 5 && !at.empty(); ++n) {
      const size_t space = at.find(' ');
      fields[n] = at.substr(0, space);
      at.remove_prefix(space == std::string_view::npos ? at.size() : space + 1);
    }
    if (n < 5) continue;
    const std::string_view device = fields[2];
    const size_t colon = device.find(':');
    if (colon == std::string_view::npos) continue;
    unsigned major = 0, minor = 0;
    if (std::from_chars(device.data(), device.data() + colon, major).ec != std::errc() ||
        std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor).ec != std::errc())
      continue;
    // No break here: a later match overwrites an earlier one.
    if (major == wantMajor && minor == wantMinor) found = Unescape(fields[4]);
  }
  return found;
}

std::string MountPointOfDevice(uint64_t ADevice) {
  // The system's own table, not a user's path.
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return MountPointOfDevice(ADevice, text.str());
}
