// The label of the volume a path lies on (see KOBDriveFuncs for where it
// comes from). One object per thread; nothing throws.
#pragma once

#include <cstdint>
#include <string>

class TVolumeInfo {
 public:
  explicit TVolumeInfo(const std::string& APath = {});

  // For a non-empty path: clears, then asks for the label. Always returns
  // false: no caller uses the result, and an empty label is a valid answer.
  bool LoadFromFile(const std::string& APath);
  void Clear() { VolumeName_.clear(); }

  const std::string& VolumeName() const { return VolumeName_; }
  int32_t Tag = 0;

 private:
  std::string VolumeName_;
};
