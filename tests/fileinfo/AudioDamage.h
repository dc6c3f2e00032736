// Damage tests shared by the audio reader tests.
#pragma once

#include <string>

class TempDir;
namespace fx {
// Reads every truncation of `whole` (each length up to 700, then every 97th)
// and `damageRounds` copies with a few random bytes changed through the audio
// reader, as files with extension `ext`: none may crash or throw. Each
// variant is a new file (rewriting one file in place makes some file systems
// flush it on every close).
void SurviveDamage(const TempDir& dir, const std::string& whole, const std::string& ext, int damageRounds,
                   unsigned seed);
}  // namespace fx
