#include "foundation/platform/FileIdentity.h"

TFileVersion FileVersionOf(const std::string& APath, bool AFollowLinks) {
  struct stat st {};
  if (APath.empty() || APath.find('\0') != std::string::npos) return {};
  const int r = AFollowLinks ? ::stat(APath.c_str(), &st) : ::lstat(APath.c_str(), &st);
  return r == 0 ? TFileVersion::Of(st) : TFileVersion{};
}

TFileIdentity FileIdentityOf(const std::string& APath, bool AFollowLinks) {
  return FileVersionOf(APath, AFollowLinks).Identity;
}
