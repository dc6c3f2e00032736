// The file properties a desktop shell keeps for files, read from the files
// themselves: the star rating of media and picture files, the target of a
// .lnk shortcut, the address of a .url internet shortcut, the long form of a
// path.
//
// Ratings are read where the shell of the platform that wrote them keeps
// them: the XMP packet (xmp:Rating) of JPEG, TIFF and MP4/QuickTime files,
// the ID3v2 POPM frame of MP3 files, and the WM/SharedUserRating attribute
// of ASF (WMA, WMV) files. Each is brought to the shell's 0-99 scale and
// then mapped to 0-5 stars (RatingToStars).
//
// Only regular files are read, each in bounded pieces (TFileBytes), never
// whole. Nothing throws: a missing, unreadable or damaged file gives 0 or an
// empty text. The routines keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Most bytes read of a .lnk or .url file (both are a few hundred bytes).
inline constexpr size_t kShortcutMaxBytes = size_t{1} << 20;
// Most bytes of one XMP packet or ASF header that a rating is looked for in.
inline constexpr size_t kRatingMaxMetadataBytes = size_t{8} << 20;
// Most boxes, segments, frames or directory entries walked in one file.
inline constexpr int kRatingMaxSteps = 10000;

// Stars for a value on the shell's 0-99 scale: 0 or less 0, 1-11 1, 12-35 2,
// 36-66 3, 67-85 4, 86 and more 5.
int32_t RatingToStars(int32_t AShellValue);
// The rating value on the 0-99 scale, chosen by the file's extension (JPG,
// JFIF, TIF, TIFF, MP4, MOV, M4A, MP3, WMA, WMV); 0 when the file has none.
int32_t GetFileRatingValue(const std::string& AFileName);
// RatingToStars(GetFileRatingValue(AFileName)).
int32_t GetFileRating(const std::string& AFileName);

// The target path a .lnk shortcut stores, as it stores it (a path of the
// system that made the link, such as "C:\Docs\a.txt"); empty when the file
// is missing, is no shortcut, or holds no path.
std::string GetLinkTarget(const std::string& AFileName);
// The value of "URL" in the section "InternetShortcut" of a .url file; empty
// when the file or the key is missing.
std::string GetInternetShortcutURL(const std::string& AFileName);
// The absolute path with "." and ".." resolved and symbolic links followed
// under the link rule (SafeFile.h); empty when the path does not exist or
// lies behind a link the rule refuses.
std::string GetLongPath(const std::string& APath);

// Helpers for tests: the 0-99 value of an XMP packet's xmp:Rating (stars 1 to
// 5 as 1, 25, 50, 75, 99; more than 5 as 99; less than 1 as 0) and of a POPM
// rating byte (byte x 99 / 255 rounded up).
namespace shell_detail {
int32_t XMPRatingValue(std::string_view AXMP);
int32_t POPMRatingValue(uint8_t AByte);
}  // namespace shell_detail
