/*
 * Feeds a caller's reader cut and altered copies of a fixture, one temporary file at a time, and
 * leaves all judging to that reader.
 */
#include "tests/fileinfo/MediaDamage.h"

#include <filesystem>
#include <random>

#include "tests/common/TempDir.h"

namespace fx {

void SurviveMediaDamage(const TempDir& dir, const std::string& whole, const std::string& ext, int damageRounds,
                        unsigned seed, const std::function<void(const std::string& path)>& read, size_t every) {
  int serial = 0;
  auto one = [&](std::string_view bytes) {
    const std::string path = dir.File("m" + std::to_string(serial++) + "." + ext, bytes);
    read(path);
    std::filesystem::remove(path);
  };
  for (size_t n = 0; n < whole.size(); n += n < every ? 1 : 61) one(std::string_view(whole).substr(0, n));
  std::mt19937 rng(seed);
  for (int round = 0; round < damageRounds && !whole.empty(); ++round) {
    std::string damaged = whole;
    // Positions may repeat and a new byte may equal the old, so at most four bytes change.
    for (int k = 0; k < 4; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    one(damaged);
  }
}

}  // namespace fx
