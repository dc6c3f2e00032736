#include "shell/KOBSystemIntegration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QMimeDatabase>
#include <QProcess>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "components/dialogs/KOBInputDialogs.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntrySection = "Desktop Entry";
constexpr std::string_view kDefaultApps = "Default Applications";
constexpr std::string_view kAddedAssocs = "Added Associations";
// The tools must not hang the interface: a database update takes well under
// a second.
constexpr int kToolTimeoutMs = 30000;
// The fixed sizes of the hicolor theme that application icons are written in.
constexpr int kIconThemeSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
// Our MIME packages are a few hundred bytes; a larger one is none of ours.
constexpr int64_t kMaxPackageBytes = 65536;
// Key files are small; one of 16 MiB or more is not ours to edit.
constexpr int64_t kMaxKeyFileBytes = (int64_t{16} << 20) - 1;

std::unique_ptr<TXdgDirs>& CurrentDirs() {
  static std::unique_ptr<TXdgDirs> dirs;
  return dirs;
}

std::string EnvOr(const char* AName, const std::string& ADefault) {
  const char* v = std::getenv(AName);
  return (v != nullptr && *v == '/') ? std::string(v) : ADefault;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string TrimBlanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

std::string WithoutBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// Valid UTF-8 without control characters: the only text a desktop entry
// line can carry without changing meaning.
bool WritableText(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    const char32_t cp = UTF8DecodeAt(s, pos, len);
    if (cp == kInvalidCodePoint || len == 0) return false;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;
    pos += len;
  }
  return true;
}

// Names that become file names and MIME subtypes: nothing that could leave
// the folder or break a desktop-file id.
bool SafeIdName(const std::string& s) {
  if (s.empty() || s[0] == '.') return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '+')) return false;
  return true;
}

std::string NormExtension(const std::string& AExtension) {
  std::string e = TrimBlanks(AExtension);
  while (!e.empty() && e[0] == '.') e.erase(0, 1);
  return Lower(e);
}

// The desktop's files (entries, MIME packages, icons) are read by other
// programs: a new one is made 0644 (within the umask); one replaced keeps
// its bits.
bool WriteFile644(const std::string& APath, std::string_view ABytes) {
  TSafeWriteTarget target;
  target.NewFileMode = 0644;
  TSafeFileWriter writer;
  return writer.Open(APath, target) && writer.Write(ABytes) && writer.Commit();
}

// Removes the name APath (a link as the link), its folder reached under the
// link rule; true when nothing is there afterwards.
bool RemoveFile(const std::string& APath) {
  return RemoveUnderLinkRule(APath, false) || errno == ENOENT || errno == ENOTDIR;
}

// Every look at the user's and the system's desktop files is under the link
// rule: nothing behind another user's link is looked at or read.
bool Exists(const std::string& APath) { return LookUnderLinkRule(APath).Found(); }

bool IsRegularFile(const std::string& APath) {
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  return look.Found() && S_ISREG(look.St.st_mode);
}

// The regular file APath whole, opened under the link rule, when it holds
// at most AMax bytes; false when it cannot be read or holds more.
bool ReadSmallFile(const std::string& APath, int64_t AMax, std::string& ABytes) {
  TReadOnlyFile file;
  return file.Open(APath) == TReadOnlyFile::TOpen::Ok && file.ReadAll(ABytes, AMax);
}

// The path APath leads to, absolute and clean: its folders, and a link at
// its name, followed under the link rule. "" where the walk does not reach
// its folder, a link on the way being refused too.
std::string ReachedPath(const std::string& APath) {
  TSafeWriteTarget inPlace;
  inPlace.SourceInPlace = true;
  std::string real;
  TSafeWriteReport report;
  if (!ResolveWritePath(APath, inPlace, real, report)) return {};
  std::error_code ec;
  const fs::path absolute = fs::absolute(real, ec);
  return ec ? std::string() : absolute.lexically_normal().string();
}

std::string JoinPath(const std::string& AFolder, const std::string& AName) {
  if (AFolder.empty()) return AName;
  return AFolder.back() == '/' ? AFolder + AName : AFolder + "/" + AName;
}

// "[Desktop Entry]" and the given keys; values get the string escapes.
std::string DesktopEntryBytes(const std::vector<std::pair<std::string, std::string>>& AKeys) {
  std::string r = "[Desktop Entry]\n";
  for (const auto& [k, v] : AKeys) r += k + "=" + EscapeDesktopValue(v) + "\n";
  return r;
}

// The Exec value for a program and its arguments; false when the program
// path cannot be written.
bool ExecValue(const std::string& AProgram, const std::vector<std::string>& AArguments,
               const std::string& AFieldCode, std::string& AValue) {
  if (AProgram.empty()) return false;
  if (!QuoteExecArgument(AProgram, AValue)) return false;
  for (const std::string& a : AArguments) {
    std::string q;
    if (!QuoteExecArgument(a, q)) return false;
    AValue += " " + q;
  }
  if (!AFieldCode.empty()) AValue += " " + AFieldCode;
  return true;
}

bool ReadExec(const TKeyFile& AFile, std::vector<std::string>& AArguments) {
  const auto exec = AFile.Get(kEntrySection, "Exec");
  if (!exec) return false;
  return ParseExecValue(UnescapeDesktopValue(*exec), AArguments) && !AArguments.empty();
}

bool EntryHidden(const TKeyFile& AFile) {
  const auto hidden = AFile.Get(kEntrySection, "Hidden");
  if (hidden && TrimBlanks(*hidden) == "true") return true;
  const auto enabled = AFile.Get(kEntrySection, "X-GNOME-Autostart-enabled");
  return enabled && TrimBlanks(*enabled) == "false";
}

std::vector<std::string> SplitList(const std::string& AValue) {
  std::vector<std::string> r;
  std::string cur;
  for (char c : AValue) {
    if (c == ';') {
      const std::string t = TrimBlanks(cur);
      if (!t.empty()) r.push_back(t);
      cur.clear();
    } else {
      cur += c;
    }
  }
  const std::string t = TrimBlanks(cur);
  if (!t.empty()) r.push_back(t);
  return r;
}

std::string JoinList(const std::vector<std::string>& AItems) {
  std::string r;
  for (const auto& s : AItems) r += s + ";";
  return r;
}

std::string MimeAppsPath() { return JoinPath(XdgDirs().ConfigHome, "mimeapps.list"); }
std::string UserApplications() { return JoinPath(XdgDirs().DataHome, "applications"); }
std::string PackagesFolder() { return JoinPath(XdgDirs().DataHome, "mime/packages"); }

// The type of our own package that globs "*.E": the packages we write hold
// one type with one glob.
std::string OwnPackageType(const std::string& AExt) {
  std::vector<TFolderEntry> entries;
  TSafeWriteReport report;
  if (!ListFolderUnderLinkRule(PackagesFolder(), entries, report)) return {};
  for (const TFolderEntry& e : entries) {
    if (e.Name.size() <= 4 || !e.Name.ends_with(".xml")) continue;
    std::string bytes;
    if (!ReadSmallFile(JoinPath(PackagesFolder(), e.Name), kMaxPackageBytes, bytes)) continue;
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    QString type;
    bool hit = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      if (xml.name() == u"mime-type") type = xml.attributes().value("type").toString();
      if (xml.name() == u"glob" && xml.attributes().value("pattern").toString().toStdString() == "*." + AExt)
        hit = true;
    }
    if (hit && !xml.hasError() && !type.isEmpty()) return type.toStdString();
  }
  return {};
}

// The type of extension E: our own package first, then the database.
std::string MimeTypeOf(const std::string& AExt) {
  std::string t = OwnPackageType(AExt);
  return t.empty() ? KnownMimeTypeForExtension(AExt) : t;
}

// The file of a desktop-file id, searched as the lookup does.
std::string FindDesktopFile(const std::string& AId) {
  if (!SafeIdName(AId)) return {};
  std::vector<std::string> folders{UserApplications()};
  for (const auto& d : XdgDirs().DataDirs) folders.push_back(JoinPath(d, "applications"));
  for (const auto& f : folders) {
    const std::string p = JoinPath(f, AId);
    if (IsRegularFile(p)) return p;
  }
  return {};
}

// The program's icon in the user's hicolor theme, one file per size under
// the name of the desktop entry it belongs to.
std::string IconFile(const std::string& AName, int ASize) {
  const std::string size = std::to_string(ASize) + "x" + std::to_string(ASize);
  return JoinPath(XdgDirs().DataHome, "icons/hicolor/" + size + "/apps/" + AName + ".png");
}

// Writes the application's icon at each size it holds (256 pixels for one
// without fixed sizes) as AName; AIcon becomes AName. Without an icon (no
// window) an icon written before still serves, else AIcon stays empty.
// False when a file could not be written.
bool WriteProgramIcon(const std::string& AName, std::string& AIcon) {
  const QIcon windowIcon = QApplication::windowIcon();
  if (windowIcon.isNull()) {
    for (const int size : kIconThemeSizes)
      if (Exists(IconFile(AName, size))) AIcon = AName;
    return true;
  }
  std::vector<int> sizes;
  for (const QSize& s : windowIcon.availableSizes())
    if (s.width() == s.height() && std::ranges::find(kIconThemeSizes, s.width()) != std::end(kIconThemeSizes))
      sizes.push_back(s.width());
  if (sizes.empty()) sizes.push_back(256);
  for (const int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // At a device pixel ratio of 1: the file holds exactly size × size pixels.
    if (!windowIcon.pixmap(QSize(size, size), 1.0).save(&buffer, "PNG")) return false;
    if (!WriteFile644(IconFile(AName, size), std::string_view(png.constData(), size_t(png.size())))) return false;
  }
  AIcon = AName;
  return true;
}

// Removes the icon files WriteProgramIcon wrote as AName.
bool RemoveProgramIcon(const std::string& AName) {
  bool ok = true;
  for (const int size : kIconThemeSizes) ok = RemoveFile(IconFile(AName, size)) && ok;
  return ok;
}

bool DefaultRunTool(const std::string& AProgram, const std::vector<std::string>& AArguments) {
  QStringList args;
  for (const auto& a : AArguments) args << QString::fromStdString(a);
  QProcess p;
  p.start(QString::fromStdString(AProgram), args);
  if (!p.waitForStarted(kToolTimeoutMs)) return false;
  if (!p.waitForFinished(kToolTimeoutMs)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void DefaultShowMessage(const std::string& ACaption, const std::string& AText, bool AError) {
  ShowMessageBox(AError ? TMessageKind::Error : TMessageKind::Information, ACaption, AText);
}

}  // namespace

TRunToolProc SystemIntegrationRunTool = DefaultRunTool;
TShowMessageProc SystemIntegrationShowMessage = DefaultShowMessage;
int SystemIntegrationAdminOverride = -1;

// ---------------------------------------------------------------- TXdgDirs

TXdgDirs TXdgDirs::FromEnvironment() {
  const std::string home = EnvOr("HOME", "/");
  TXdgDirs d;
  d.ConfigHome = EnvOr("XDG_CONFIG_HOME", JoinPath(home, ".config"));
  d.DataHome = EnvOr("XDG_DATA_HOME", JoinPath(home, ".local/share"));
  d.ConfigDir = "/etc/xdg";
  if (const char* v = std::getenv("XDG_CONFIG_DIRS"); v != nullptr)
    for (const std::string& s : SplitList(ReplaceAll(v, ":", ";")))
      if (s[0] == '/') {
        d.ConfigDir = s;
        break;
      }
  if (const char* v = std::getenv("XDG_DATA_DIRS"); v != nullptr)
    for (const std::string& s : SplitList(ReplaceAll(v, ":", ";")))
      if (s[0] == '/') d.DataDirs.push_back(s);
  if (d.DataDirs.empty()) d.DataDirs = {"/usr/local/share", "/usr/share"};
  d.Desktop = EnvOr("XDG_DESKTOP_DIR", JoinPath(home, "Desktop"));
  return d;
}

const TXdgDirs& XdgDirs() {
  auto& dirs = CurrentDirs();
  if (!dirs) dirs = std::make_unique<TXdgDirs>(TXdgDirs::FromEnvironment());
  return *dirs;
}

void SetXdgDirs(const TXdgDirs& ADirs) { CurrentDirs() = std::make_unique<TXdgDirs>(ADirs); }

// ---------------------------------------------------------------- values

std::string EscapeDesktopValue(std::string_view AValue) {
  std::string r;
  for (size_t i = 0; i < AValue.size(); ++i) {
    const char c = AValue[i];
    if (c == '\\') r += "\\\\";
    else if (c == '\n') r += "\\n";
    else if (c == '\t') r += "\\t";
    else if (c == '\r') r += "\\r";
    else if (c == ' ' && i == 0) r += "\\s";
    else r += c;
  }
  return r;
}

std::string UnescapeDesktopValue(std::string_view AValue) {
  std::string r;
  for (size_t i = 0; i < AValue.size(); ++i) {
    const char c = AValue[i];
    if (c != '\\' || i + 1 == AValue.size()) {
      r += c;
      continue;
    }
    const char n = AValue[++i];
    switch (n) {
      case 's': r += ' '; break;
      case 'n': r += '\n'; break;
      case 't': r += '\t'; break;
      case 'r': r += '\r'; break;
      case '\\': r += '\\'; break;
      default: r += '\\'; r += n; break;  // "\;" and unknown escapes stay
    }
  }
  return r;
}

bool QuoteExecArgument(std::string_view AArgument, std::string& AResult) {
  AResult.clear();
  if (!WritableText(AArgument)) return false;
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = AArgument.empty() || AArgument.find_first_of(kReserved) != std::string_view::npos;
  if (quote) AResult += '"';
  for (char c : AArgument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) AResult += '\\';
    if (c == '%') AResult += '%';
    AResult += c;
  }
  if (quote) AResult += '"';
  return true;
}

bool ParseExecValue(std::string_view AValue, std::vector<std::string>& AArguments) {
  AArguments.clear();
  size_t i = 0;
  const size_t n = AValue.size();
  while (i < n) {
    while (i < n && (AValue[i] == ' ' || AValue[i] == '\t')) ++i;
    if (i == n) break;
    std::string arg;
    bool inQuotes = false;
    for (; i < n; ++i) {
      const char c = AValue[i];
      if (inQuotes) {
        if (c == '"') {
          inQuotes = false;
        } else if (c == '\\') {
          if (i + 1 == n) return false;
          const char e = AValue[++i];
          if (e != '"' && e != '`' && e != '$' && e != '\\') return false;
          arg += e;
        } else if (c == '%' && i + 1 < n && AValue[i + 1] == '%') {
          arg += '%';
          ++i;
        } else {
          arg += c;
        }
      } else if (c == ' ' || c == '\t') {
        break;
      } else if (c == '"') {
        inQuotes = true;
      } else if (c == '%' && i + 1 < n && AValue[i + 1] == '%') {
        arg += '%';
        ++i;
      } else {
        arg += c;
      }
    }
    if (inQuotes) return false;
    AArguments.push_back(std::move(arg));
  }
  return true;
}

// ---------------------------------------------------------------- TKeyFile

void TKeyFile::SetBytes(std::string_view ABytes) {
  Lines_.clear();
  FinalNewline_ = ABytes.empty() || ABytes.back() == '\n';
  size_t start = 0;
  while (start < ABytes.size()) {
    const size_t nl = ABytes.find('\n', start);
    if (nl == std::string_view::npos) {
      Lines_.emplace_back(ABytes.substr(start));
      break;
    }
    Lines_.emplace_back(ABytes.substr(start, nl - start));
    start = nl + 1;
  }
}

bool TKeyFile::Load(const std::string& APath) {
  // Looked at and read under the link rule: a file behind another user's
  // link is not read (false), nor is it said to be missing.
  const TLinkRuleLook look = LookUnderLinkRule(APath, false);
  if (look.Error == ENOENT || look.Error == ENOTDIR) {
    SetBytes("");
    return true;
  }
  std::string bytes;
  if (!ReadSmallFile(APath, kMaxKeyFileBytes, bytes)) return false;
  SetBytes(bytes);
  return true;
}

std::string TKeyFile::Bytes() const {
  std::string r;
  for (size_t i = 0; i < Lines_.size(); ++i) {
    r += Lines_[i];
    if (i + 1 < Lines_.size() || FinalNewline_) r += '\n';
  }
  return r;
}

namespace {
bool IsHeader(const std::string& ALine, std::string_view& AName) {
  std::string_view s(ALine);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  AName = s.substr(1, s.size() - 2);
  return true;
}

bool KeyOf(const std::string& ALine, std::string& AKey, std::string& AValue) {
  if (ALine.empty() || ALine[0] == '#') return false;
  const size_t eq = ALine.find('=');
  if (eq == std::string::npos) return false;
  AKey = TrimBlanks(std::string_view(ALine).substr(0, eq));
  std::string v = ALine.substr(eq + 1);
  size_t a = 0;
  while (a < v.size() && (v[a] == ' ' || v[a] == '\t')) ++a;
  v.erase(0, a);
  if (!v.empty() && v.back() == '\r') v.pop_back();
  AValue = v;
  return true;
}
}  // namespace

void TKeyFile::SectionRange(std::string_view ASection, size_t& AFirst, size_t& ALast) const {
  AFirst = std::string::npos;
  ALast = Lines_.size();
  for (size_t i = 0; i < Lines_.size(); ++i) {
    std::string_view name;
    if (!IsHeader(Lines_[i], name)) continue;
    if (AFirst != std::string::npos) {
      ALast = i;
      return;
    }
    if (name == ASection) AFirst = i + 1;
  }
}

std::optional<std::string> TKeyFile::Get(std::string_view ASection, std::string_view AKey) const {
  size_t first, last;
  SectionRange(ASection, first, last);
  if (first == std::string::npos) return std::nullopt;
  std::string k, v;
  for (size_t i = first; i < last; ++i)
    if (KeyOf(Lines_[i], k, v) && k == AKey) return v;
  return std::nullopt;
}

std::vector<std::string> TKeyFile::Keys(std::string_view ASection) const {
  std::vector<std::string> r;
  size_t first, last;
  SectionRange(ASection, first, last);
  if (first == std::string::npos) return r;
  std::string k, v;
  for (size_t i = first; i < last; ++i)
    if (KeyOf(Lines_[i], k, v)) r.push_back(k);
  return r;
}

void TKeyFile::Set(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  const std::string line = std::string(AKey) + "=" + std::string(AValue);
  size_t first, last;
  SectionRange(ASection, first, last);
  if (first == std::string::npos) {
    if (!Lines_.empty() && !Lines_.back().empty()) Lines_.emplace_back();
    Lines_.push_back("[" + std::string(ASection) + "]");
    Lines_.push_back(line);
    FinalNewline_ = true;
    return;
  }
  std::string k, v;
  for (size_t i = first; i < last; ++i)
    if (KeyOf(Lines_[i], k, v) && k == AKey) {
      Lines_[i] = line;
      return;
    }
  size_t at = last;
  while (at > first && TrimBlanks(Lines_[at - 1]).empty()) --at;
  Lines_.insert(Lines_.begin() + long(at), line);
  if (at == Lines_.size() - 1) FinalNewline_ = true;
}

void TKeyFile::Remove(std::string_view ASection, std::string_view AKey) {
  size_t first, last;
  SectionRange(ASection, first, last);
  if (first == std::string::npos) return;
  std::string k, v;
  for (size_t i = last; i-- > first;)
    if (KeyOf(Lines_[i], k, v) && k == AKey) Lines_.erase(Lines_.begin() + long(i));
}

// ---------------------------------------------------------------- associations

std::string KnownMimeTypeForExtension(const std::string& AExtension) {
  const std::string e = NormExtension(AExtension);
  if (e.empty()) return {};
  QMimeDatabase db;
  const QMimeType t = db.mimeTypeForFile(QString::fromStdString("x." + e), QMimeDatabase::MatchExtension);
  if (!t.isValid() || t.isDefault()) return {};
  return t.name().toStdString();
}

bool SameProgramPath(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  const std::string a = ReachedPath(A), b = ReachedPath(B);
  if (a.empty() || b.empty()) return A == B;
  return a == b;
}

bool RegisterFileAssociation(const std::string& AExtension, const std::string& ATypeName, const std::string& AExePath,
                             const std::string& AIcon, const std::string& AOpenArgument, bool ANotify) {
  const std::string e = NormExtension(AExtension);
  const std::string typeId = WithoutBlanks(ATypeName);
  const std::string t = Lower(typeId);
  if (e.empty() || !SafeIdName(t) || !WritableText(e) || !WritableText(ATypeName) || !WritableText(AIcon))
    return false;
  // The Exec value first: a path that cannot be written touches no file.
  std::string exec;
  if (!ExecValue(AExePath, {}, AOpenArgument == "%1" ? "%f" : std::string(), exec)) return false;
  if (AOpenArgument != "%1" && !AOpenArgument.empty()) {
    std::string q;
    if (!QuoteExecArgument(AOpenArgument, q)) return false;
    exec += " " + q;
  }
  const std::string ownType = "application/x-" + t;
  std::string mime = KnownMimeTypeForExtension(e);
  const bool ownPackage = mime.empty() || mime == ownType;
  if (ownPackage) mime = ownType;

  const QString qe = QString::fromStdString(e).toHtmlEscaped();
  bool packageWritten = false;
  if (ownPackage) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + QString::fromStdString(mime).toHtmlEscaped().toStdString() + "\">\n"
        "    <comment>" + QString::fromStdString(ATypeName).toHtmlEscaped().toStdString() + "</comment>\n"
        "    <glob pattern=\"*." + qe.toStdString() + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (!WriteFile644(JoinPath(PackagesFolder(), t + ".xml"), xml)) return false;
    packageWritten = true;
  }

  std::string icon = AIcon;
  if (icon.empty() && !WriteProgramIcon(t, icon)) return false;

  std::vector<std::pair<std::string, std::string>> keys{
      {"Type", "Application"}, {"Name", ATypeName}, {"NoDisplay", "true"}, {"MimeType", mime + ";"}};
  if (!icon.empty()) keys.emplace_back("Icon", icon);
  keys.emplace_back("Exec", exec);
  const std::string id = t + ".desktop";
  if (!WriteFile644(JoinPath(UserApplications(), id), DesktopEntryBytes(keys))) return false;

  TKeyFile apps;
  if (!apps.Load(MimeAppsPath())) return false;
  apps.Set(kDefaultApps, mime, id);
  std::vector<std::string> added{id};
  if (const auto old = apps.Get(kAddedAssocs, mime))
    for (const auto& s : SplitList(*old))
      if (s != id) added.push_back(s);
  apps.Set(kAddedAssocs, mime, JoinList(added));
  if (!WriteFile644(MimeAppsPath(), apps.Bytes())) return false;

  if (ANotify) {
    if (packageWritten && !SystemIntegrationRunTool("update-mime-database", {JoinPath(XdgDirs().DataHome, "mime")}))
      return false;
    SystemIntegrationRunTool("update-desktop-database", {UserApplications()});
  }
  return true;
}

bool UnregisterFileAssociation(const std::string& AExtension, bool ANotify) {
  const std::string e = NormExtension(AExtension);
  if (e.empty()) return false;
  const std::string mime = MimeTypeOf(e);
  if (mime.empty()) return false;
  TKeyFile apps;
  if (!apps.Load(MimeAppsPath())) return false;
  const auto def = apps.Get(kDefaultApps, mime);
  if (!def) return false;
  const std::vector<std::string> ids = SplitList(*def);
  if (ids.empty() || !SafeIdName(ids[0])) return false;
  const std::string id = ids[0];
  const std::string entry = JoinPath(UserApplications(), id);
  if (!IsRegularFile(entry)) return false;

  apps.Remove(kDefaultApps, mime);
  if (const auto old = apps.Get(kAddedAssocs, mime)) {
    std::vector<std::string> rest;
    for (const auto& s : SplitList(*old))
      if (s != id) rest.push_back(s);
    if (rest.empty()) apps.Remove(kAddedAssocs, mime);
    else apps.Set(kAddedAssocs, mime, JoinList(rest));
  }
  // The icon files go with the entry when the entry names the icon that
  // registering wrote for it.
  const std::string t = id.substr(0, id.size() - (id.size() > 8 && id.ends_with(".desktop") ? 8 : 0));
  TKeyFile entryFile;
  const bool ownIcon = entryFile.Load(entry) && entryFile.Get(kEntrySection, "Icon") == t;
  if (!WriteFile644(MimeAppsPath(), apps.Bytes())) return false;
  if (!RemoveFile(entry)) return false;
  const std::string package = JoinPath(PackagesFolder(), t + ".xml");
  const bool hadPackage = Exists(package) && mime == "application/x-" + t;
  if (hadPackage && !RemoveFile(package)) return false;
  if (ownIcon && !RemoveProgramIcon(t)) return false;
  if (ANotify) {
    if (hadPackage && !SystemIntegrationRunTool("update-mime-database", {JoinPath(XdgDirs().DataHome, "mime")}))
      return false;
    SystemIntegrationRunTool("update-desktop-database", {UserApplications()});
  }
  return true;
}

std::string GetFileAssociationCommand(const std::string& AExtension) {
  const std::string e = NormExtension(AExtension);
  if (e.empty()) return kNoAssociationCommand;
  const std::string mime = MimeTypeOf(e);
  if (mime.empty()) return kNoAssociationCommand;
  std::vector<std::string> lists{MimeAppsPath(), JoinPath(XdgDirs().ConfigDir, "mimeapps.list"),
                                 JoinPath(UserApplications(), "mimeapps.list")};
  for (const auto& d : XdgDirs().DataDirs) lists.push_back(JoinPath(d, "applications/mimeapps.list"));
  for (const auto& l : lists) {
    TKeyFile f;
    if (!f.Load(l)) continue;
    const auto def = f.Get(kDefaultApps, mime);
    if (!def) continue;
    for (const auto& id : SplitList(*def)) {
      const std::string path = FindDesktopFile(id);
      if (path.empty()) continue;
      TKeyFile entry;
      std::vector<std::string> args;
      if (entry.Load(path) && ReadExec(entry, args)) return args[0];
    }
  }
  return kNoAssociationCommand;
}

// ---------------------------------------------------------------- rights

bool IsUserAdmin() {
  if (SystemIntegrationAdminOverride >= 0) return SystemIntegrationAdminOverride != 0;
  return ::geteuid() == 0;
}

bool RequireAdminRights(const std::string&) {
  if (IsUserAdmin()) return true;
  SystemIntegrationShowMessage(SprResText(1), SprResText(686) + " " + SprResText(688), false);
  return false;
}

// ---------------------------------------------------------------- autostart

std::string AutostartEntryName(const std::string& AProgName) { return TrimBlanks(WithoutBlanks(AProgName)); }

namespace {
std::string AutostartFolder(bool AAllUsers) {
  return JoinPath(AAllUsers ? XdgDirs().ConfigDir : XdgDirs().ConfigHome, "autostart");
}

// Reads an entry that is present and enabled; its Exec arguments.
bool ReadEnabledEntry(const std::string& APath, std::vector<std::string>& AArguments) {
  if (!IsRegularFile(APath)) return false;
  TKeyFile f;
  if (!f.Load(APath) || EntryHidden(f)) return false;
  return ReadExec(f, AArguments);
}

std::string JoinArgs(const std::vector<std::string>& AArgs, size_t AFrom) {
  std::string r;
  for (size_t i = AFrom; i < AArgs.size(); ++i) r += (r.empty() ? "" : " ") + AArgs[i];
  return r;
}

bool WriteEntry(const std::string& APath, const std::string& AName, const std::string& AExePath,
                const std::string& AParams, const std::string& AWorkDir, const std::string& AComment) {
  std::vector<std::string> params;
  std::string cur;
  for (char c : AParams + " ") {
    if (c != ' ') {
      cur += c;
    } else if (!cur.empty()) {
      params.push_back(cur);
      cur.clear();
    }
  }
  std::string exec;
  if (!ExecValue(AExePath, params, "", exec) || !WritableText(AName) || !WritableText(AComment) ||
      !WritableText(AWorkDir))
    return false;
  std::vector<std::pair<std::string, std::string>> keys{{"Type", "Application"}, {"Name", AName}, {"Exec", exec}};
  if (!AWorkDir.empty()) keys.emplace_back("Path", AWorkDir);
  if (!AComment.empty()) keys.emplace_back("Comment", AComment);
  return WriteFile644(APath, DesktopEntryBytes(keys));
}
}  // namespace

bool SetAutostartEntry(const std::string& AName, const std::string& AExePath, const std::string& AParams,
                       bool AAllUsers, bool ARemove) {
  if (AName.empty() || AExePath.empty() || !SafeIdName(AName)) return false;
  const std::string path = JoinPath(AutostartFolder(AAllUsers), AName + ".desktop");
  if (ARemove) return RemoveFile(path);
  if (!WriteEntry(path, AName, AExePath, AParams, "", "")) return false;
  std::string params;
  return GetAutostartEntry(AName, AExePath, AAllUsers, params) && params == TrimBlanks(AParams);
}

bool GetAutostartEntry(const std::string& AName, const std::string& AExePath, bool AAllUsers, std::string& AParams) {
  AParams.clear();
  if (AName.empty() || AExePath.empty() || !SafeIdName(AName)) return false;
  std::vector<std::string> args;
  if (!ReadEnabledEntry(JoinPath(AutostartFolder(AAllUsers), AName + ".desktop"), args)) return false;
  if (args[0] != AExePath) return false;
  AParams = JoinArgs(args, 1);
  return true;
}

bool GetShellLinkFileName(const std::string& AName, int ALocation, const std::string& AFolder, std::string& APath) {
  APath.clear();
  if (!SafeIdName(AName)) return false;
  std::string folder;
  switch (ALocation) {
    case 0: folder = XdgDirs().Desktop; break;
    case 1: folder = AutostartFolder(false); break;
    case 3: folder = AutostartFolder(true); break;
    case 5: folder = AFolder; break;
    default: return false;
  }
  if (folder.empty()) return false;
  APath = JoinPath(folder, AName + ".desktop");
  return true;
}

bool CreateShellLink(const std::string& ATarget, const std::string& AArguments, const std::string& AName,
                     int ALocation, const std::string& AFolder, const std::string& ADescription) {
  if (ATarget.empty() || !Exists(ATarget)) return false;
  std::string path;
  if (!GetShellLinkFileName(AName, ALocation, AFolder, path)) return false;
  return WriteEntry(path, AName, ATarget, AArguments, fs::path(ATarget).parent_path().string(), ADescription);
}

bool ShellLinkExists(const std::string& AName, int ALocation, const std::string& AFolder) {
  std::string path;
  return GetShellLinkFileName(AName, ALocation, AFolder, path) && IsRegularFile(path);
}

bool DeleteShellLink(const std::string& AName, int ALocation, const std::string& AFolder) {
  std::string path;
  if (!GetShellLinkFileName(AName, ALocation, AFolder, path)) return false;
  return RemoveFile(path);
}

void GetAutostartState(const std::string& AProgName, const std::string& AExePath, bool AUseShortcuts,
                       TAutostartState& AState) {
  AState = {};
  const std::string n = AutostartEntryName(AProgName);
  std::string params;
  for (bool all : {false, true})
    if (GetAutostartEntry(n, AExePath, all, params)) {
      AState.Option = params == "-tray" ? siAutoStartTray : siAutoStartNormal;
      AState.AllUsers = all;
    }
  if (!AUseShortcuts) return;
  for (bool all : {false, true}) {
    const int location = all ? 3 : 1;
    for (bool tray : {false, true}) {
      std::string path;
      std::vector<std::string> args;
      if (!GetShellLinkFileName(tray ? n + "Tray" : n, location, "", path) || !ReadEnabledEntry(path, args)) continue;
      AState.Option = (tray || JoinArgs(args, 1) == "-tray") ? siAutoStartTray : siAutoStartNormal;
      AState.AllUsers = all;
    }
  }
}

bool SaveAutostartChoice(const std::string& AProgName, const std::string& AExePath, bool AUseShortcuts,
                         TSystemIntegrationAutoStartOption AOption, bool AAllUsers) {
  const std::string n = AutostartEntryName(AProgName);
  bool ok = SetAutostartEntry(n, AExePath, "", true, true) && SetAutostartEntry(n, AExePath, "", false, true);
  if (AUseShortcuts)
    ok = ok && DeleteShellLink(n, 1, "") && DeleteShellLink(n + "Tray", 1, "") && DeleteShellLink(n, 3, "") &&
         DeleteShellLink(n + "Tray", 3, "");
  const int location = AAllUsers ? 3 : 1;
  if (!AUseShortcuts) {
    if (AOption == siAutoStartNormal) ok = SetAutostartEntry(n, AExePath, "", AAllUsers, false);
    else if (AOption == siAutoStartTray) ok = SetAutostartEntry(n, AExePath, "-tray", AAllUsers, false);
  } else {
    if (AOption == siAutoStartNormal) ok = CreateShellLink(AExePath, "", n, location, "", "");
    else if (AOption == siAutoStartTray) ok = CreateShellLink(AExePath, "-tray", n + "Tray", location, "", "");
  }
  return ok;
}
