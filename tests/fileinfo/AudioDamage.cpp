/*
 * Feeds cut and then randomly damaged copies of one good audio file to the reader and expects that
 * no load throws.
 */
#include "tests/fileinfo/AudioDamage.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "tests/common/TempDir.h"

namespace fx {

void SurviveDamage(const TempDir& dir, const std::string& whole, const std::string& ext, int damageRounds,
                   unsigned seed) {
  int serial = 0;
  auto one = [&](std::string_view bytes) {
    const std::string path = dir.File("v" + std::to_string(serial++) + "." + ext, bytes);
    TAudioInfo a;
    EXPECT_NO_THROW(a.LoadFromFile(path));
    std::filesystem::remove(path);
  };
  for (size_t n = 0; n < whole.size(); n += n < 700 ? 1 : 97) one(std::string_view(whole).substr(0, n));
  // The fixed seed repeats the same damage on every run. An empty input skips the loop, where the
  // modulo would divide by zero.
  std::mt19937 rng(seed);
  for (int round = 0; round < damageRounds && !whole.empty(); ++round) {
    std::string damaged = whole;
    for (int k = 0; k < 4; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    one(damaged);
  }
}

}  // namespace fx
