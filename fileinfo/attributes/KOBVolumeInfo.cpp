/*
 * Looks up the label through GetVolumeName and keeps it; an empty path leaves the label from
 * before untouched.
 */
#include "fileinfo/attributes/KOBVolumeInfo.h"

#include "fileinfo/attributes/KOBDriveFuncs.h"

TVolumeInfo::TVolumeInfo(const std::string& APath) {
  Clear();
  if (!APath.empty()) LoadFromFile(APath);
}

bool TVolumeInfo::LoadFromFile(const std::string& APath) {
  if (APath.empty()) return false;
  Clear();
  VolumeName_ = GetVolumeName(APath);
  return false;
}
