// Damage tests shared by the picture and video reader tests.
#pragma once

#include <functional>
#include <string>

class TempDir;
namespace fx {
// Hands `read` every truncation of `whole` (each length up to `every` bytes,
// then every 61st) and `damageRounds` copies with a few random bytes changed,
// each as a new file with extension `ext`.
void SurviveMediaDamage(const TempDir& dir, const std::string& whole, const std::string& ext, int damageRounds,
                        unsigned seed, const std::function<void(const std::string& path)>& read,
                        size_t every = 400);
}  // namespace fx
