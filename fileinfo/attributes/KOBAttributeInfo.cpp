/*
 * Reads the star rating or link target of one file, with the reader chosen by the file's extension
 * once the path proves to be a regular file. Each load clears the old values first, so a failed
 * one leaves no rating or link of an earlier file.
 */
#include "fileinfo/attributes/KOBAttributeInfo.h"

#include <sys/stat.h>

#include "fileinfo/attributes/KOBShellFuncs.h"
#include "fileinfo/audio/AudioCommon.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"

namespace {

bool HasRating(const std::string& ext) {
  // Compared exactly: the extension must come in upper case and without its dot.
  for (const char* e : {"WMV", "WMA", "TIFF", "TIF", "MP4", "MP3", "MOV", "M4A", "JPG", "JFIF", "AVI"})
    if (ext == e) return true;
  return false;
}

}  // namespace

TAttributeInfo::TAttributeInfo(const std::string& AFileName) {
  Clear();
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

void TAttributeInfo::Clear() {
  FileName_.clear();
  Link_.clear();
  Rating_ = 0;
}

bool TAttributeInfo::LoadFromFile(const std::string& AFileName) {
  Clear();
  // Set before the checks, so the name is kept even when the load fails.
  FileName_ = AFileName;
  if (AFileName.empty()) return false;
  // Looked at as its readers open it, under the link rule.
  const TLinkRuleLook look = LookUnderLinkRule(AFileName);
  if (!look.Found() || !S_ISREG(look.St.st_mode)) return false;
  const std::string ext = audio_common::UpperASCII(ExtractExtNoDot(AFileName));
  if (ext == "LNK") Link_ = GetLinkTarget(AFileName);
  else if (ext == "URL") Link_ = GetInternetShortcutURL(AFileName);
  else if (HasRating(ext)) Rating_ = GetFileRating(AFileName);  // AVI keeps none: 0
  return true;
}
