// The shell attributes of one file: the star rating of media and picture
// files (0 to 5) and the target of a shortcut (.lnk) or address of an
// internet shortcut (.url), read from the file itself (KOBShellFuncs).
//
// Only regular files are read; nothing throws. One object per file and
// thread (it keeps no per-thread state of its own).
#pragma once

#include <cstdint>
#include <string>

class TAttributeInfo {
 public:
  explicit TAttributeInfo(const std::string& AFileName = {});

  // Clears and sets FileName; False when the path is not a regular file,
  // True otherwise (also when the file holds neither rating nor link).
  bool LoadFromFile(const std::string& AFileName);
  void Clear();

  const std::string& FileName() const { return FileName_; }
  const std::string& Link() const { return Link_; }
  int32_t Rating() const { return Rating_; }
  int32_t Tag = 0;

 private:
  std::string FileName_, Link_;
  int32_t Rating_ = 0;
};
