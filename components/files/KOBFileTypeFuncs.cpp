/*
 * Sorts files into categories by extension, names the categories and builds the clipboard data for
 * a set of files. The category number ties the two tables together: the lookup in kExtensions
 * yields it, and the name functions use it as an index into kCategories once ValidCategory has
 * passed it. Extensions that match nothing yield 12, so a lookup result can go straight to a name
 * function. Both clipboard setters end in MakeClipboardFilesData, which writes the same URLs in
 * two formats.
 */
#include "components/files/KOBFileTypeFuncs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <string_view>

#include "components/files/KOBPathBytes.h"
#include "texts/SprResGlobal.h"

namespace {

struct TCategoryInfo {
  const char* Singular;
  const char* Plural;
  int32_t TextSingular;  // -1: the English name is fixed
  int32_t TextPlural;
};

// Indexed by category number, so the order of the rows matters: row 3 must stay "Audio" because
// kExtensions gives 3 for "MP3". "Other" uses one text number for both forms.
constexpr TCategoryInfo kCategories[] = {
    {"Folder", "Folders", 214, 216},         {"Text", "Text Files", 500, 502},
    {"Image", "Images", 520, 521},           {"Audio", "Audio Files", 630, 631},
    {"Video", "Videos", 647, 648},           {"Document", "Documents", 514, 515},
    {"Spreadsheet", "Spreadsheets", 516, 517}, {"Website", "Websites", 509, 506},
    {"Font", "Fonts", 525, 526},             {"Executable", "Executables", 293, 294},
    {"Archive", "Archives", 518, 519},       {"Playlist", "Playlists", -1, -1},
    {"Other", "Others", 593, 593},
};

struct TCategoryExtensions {
  TFileTypeCategory Category;
  // Shorter groups are padded with empty views, which the lookup skips. The image group fills all
  // 24 places, so one more entry there needs a larger array.
  std::array<std::string_view, 24> Extensions;
};

constexpr TCategoryExtensions kExtensions[] = {
    {1, {"TXT"}},
    {2, {"BMP", "CUR", "DIB", "GIF", "ICNS", "ICO", "JFIF", "JIF", "JPE", "JPEG", "JPG", "PAM",
         "PBM", "PDD", "PGM", "PNG", "PNM", "PPM", "PSD", "SVG", "TGA", "TIF", "TIFF", "WEBP"}},
    {3, {"AAC", "AC3", "AIFF", "AMR", "APE", "AU", "BWF", "FLAC", "M4A", "MID", "MKA", "MP3", "OGG",
         "OPUS", "RA", "SPX", "VOC", "WAV", "WAVE", "WMA", "WV"}},
    {4, {"3G2", "3GP", "3GPP", "ASF", "AVI", "DIVX", "F4V", "FLV", "M2TS", "M4V", "MKV", "MOV", "MP4",
         "MPEG", "MPG", "OGV", "QT", "TS", "VOB", "WEBM", "WMV"}},
    {5, {"DOC", "DOCX", "EPUB", "ODT", "PDF", "RTF"}},
    {6, {"ODS", "XLSX", "XLX"}},
    {7, {"HTM", "HTML"}},
    {8, {"AFM", "DFONT", "FNT", "FON", "FOT", "MMM", "OTF", "PFA", "PFB", "PFM", "TTC", "TTF"}},
    {9, {"APP", "BAT", "EXE", "JAR", "SH"}},
    {10, {"7Z", "GZ", "ISO", "RAR", "TAR", "ZIP"}},
    {11, {"ASX", "EMP", "M3U", "M3U8", "PLS", "WPL", "XSPF"}},
};

// The upper bound is the last row of kCategories; a new row needs it raised as well.
bool ValidCategory(int32_t c) { return c >= 0 && c <= 12; }

}  // namespace

TFileTypeCategory GetFileTypeFromExtension(const std::string& AExtension) {
  if (AExtension.empty()) return 12;
  std::string up = AExtension;
  // Only ASCII letters change, whatever the locale: "mp3" becomes "MP3" and gives 3, while bytes
  // from 0x80 up stay as they are.
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  for (const auto& group : kExtensions)
    for (std::string_view e : group.Extensions)
      if (!e.empty() && e == up) return group.Category;
  return 12;
}

std::string GetFileTypeName(int32_t ACategory, bool APlural) {
  if (!ValidCategory(ACategory)) return {};
  return APlural ? kCategories[ACategory].Plural : kCategories[ACategory].Singular;
}

std::string GetFileTypeNameLang(int32_t ACategory) {
  if (!ValidCategory(ACategory)) return {};
  const auto& c = kCategories[ACategory];
  return c.TextSingular < 0 ? std::string(c.Singular) : SprResText(c.TextSingular);
}

std::string GetFileTypeNamePluralLang(int32_t ACategory) {
  if (!ValidCategory(ACategory)) return {};
  const auto& c = kCategories[ACategory];
  return c.TextPlural < 0 ? std::string(c.Plural) : SprResText(c.TextPlural);
}

QMimeData* MakeClipboardFilesData(const TStrArray& AFiles, int32_t ADropEffect) {
  QList<QUrl> urls;
  QByteArray copied = ADropEffect == 2 ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
  for (const auto& f : AFiles) {
    // File names are bytes; the URL keeps them percent-encoded.
    const QUrl url = PathUrl(f);
    urls.push_back(url);
    // The newline goes before each URL, so two moved files give three lines, "cut" and the two
    // URLs, with none after the last. An empty list leaves the marker alone.
    copied += '\n';
    copied += url.toEncoded();
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  return data;
}

void SetClipboardFiles(const TStrArray& AFiles, int32_t ADropEffect) {
  // The clipboard takes ownership of the data object, so it is not deleted here.
  QApplication::clipboard()->setMimeData(MakeClipboardFilesData(AFiles, ADropEffect));
}

void CopyFilesToClipboard(const TStrArray& AFiles, int32_t ADropEffect) { SetClipboardFiles(AFiles, ADropEffect); }
