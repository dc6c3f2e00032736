#include "components/files/KOBSysIcons.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"

namespace {

constexpr int kIconSize = 16;

QString Decode(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

QIcon ThemeIcon(const QMimeType& mime) {
  if (!mime.isValid()) return {};
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  return icon;
}

// The type of a file named AName from its name and its file type bits
// (S_IFMT; 0 where nothing is reached) alone: nothing is opened
// (QMimeDatabase's default match reads a file whose name does not decide,
// and reading /proc/kmsg or a FIFO blocks).
QMimeType MimeTypeOf(const QString& AName, mode_t AKind) {
  QMimeDatabase mimeDb;
  switch (AKind) {
    case S_IFDIR: return mimeDb.mimeTypeForName(QStringLiteral("inode/directory"));
    case S_IFIFO: return mimeDb.mimeTypeForName(QStringLiteral("inode/fifo"));
    case S_IFSOCK: return mimeDb.mimeTypeForName(QStringLiteral("inode/socket"));
    case S_IFCHR: return mimeDb.mimeTypeForName(QStringLiteral("inode/chardevice"));
    case S_IFBLK: return mimeDb.mimeTypeForName(QStringLiteral("inode/blockdevice"));
    default: return mimeDb.mimeTypeForFile(AName, QMimeDatabase::MatchExtension);
  }
}

// What APath leads to, looked at under the link rule (AFollow: a link at
// its name too): nothing behind another user's link is looked at.
TLinkRuleLook Look(const QString& APath, bool AFollow = true) {
  return LookUnderLinkRule(QFile::encodeName(APath).toStdString(), AFollow);
}

mode_t KindOf(const TLinkRuleLook& ALook) { return ALook.Found() ? ALook.St.st_mode & S_IFMT : 0; }

// The icon of a file named AName of the kind AKind (see MimeTypeOf).
QIcon IconOf(const TShellIconProvider& AProvider, bool ARoot, const QString& AName, mode_t AKind) {
  if (ARoot) return AProvider.icon(QAbstractFileIconProvider::Drive);
  const QIcon themed = ThemeIcon(MimeTypeOf(AName, AKind));
  if (!themed.isNull()) return themed;
  return AProvider.icon(AKind == S_IFDIR ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
}

// The picture of an ".ico" file of at most kMaxOwnIconFileSize bytes, read
// under the link rule; null when it cannot be read or does not decode.
QPixmap OwnIcon(const std::string& APath) {
  TReadOnlyFile file;
  std::string bytes;
  if (file.Open(APath) != TReadOnlyFile::TOpen::Ok || !file.ReadAll(bytes, kMaxOwnIconFileSize)) return {};
  QPixmap pixmap;
  pixmap.loadFromData(QByteArray::fromStdString(bytes));  // a failed decode leaves it null
  return pixmap;
}

}  // namespace

// Only the entry's name is taken from what the dialog hands over; what it
// is comes from a look under the link rule.
QIcon TShellIconProvider::icon(const QFileInfo& AInfo) const {
  return IconOf(*this, AInfo.isRoot(), AInfo.fileName(), KindOf(Look(AInfo.absoluteFilePath())));
}

QString TShellIconProvider::type(const QFileInfo& AInfo) const {
  // The names Qt's own provider gives, in Qt's translations.
  if (AInfo.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
  const QString path = AInfo.absoluteFilePath();
  const mode_t kind = KindOf(Look(path));
  if (kind == S_IFDIR) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
  // A link that leads nowhere (or through a link the rule refuses).
  if (kind == 0 && KindOf(Look(path, false)) == S_IFLNK)
    return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut", "All other platforms");
  const QMimeType mime = MimeTypeOf(AInfo.fileName(), kind);
  return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

TShellIconProvider& TShellIconProvider::Shared() {
  static TShellIconProvider provider;
  return provider;
}

TSysIconsImageList::TSysIconsImageList() { SetSize(kIconSize, kIconSize); }

int32_t TSysIconsImageList::GetFileIconIndex(const std::string& AFileName) {
  const std::string ext = UTF8UpperCase(ExtractExtNoDot(AFileName));
  if (ext == "EXE" || ext == "ICO") return AddIcon(AFileName, imByPath);
  return AddIcon(ext, imByExtension);
}

int32_t TSysIconsImageList::GetFolderIconIndex(const std::string& AFolder) {
  if (FolderIconIndex == -1) FolderIconIndex = AddIcon(AFolder, imByPath);
  return FolderIconIndex;
}

int32_t TSysIconsImageList::GetPathIconIndex(const std::string& APath) { return AddIcon(APath, imByPath); }

int32_t TSysIconsImageList::GetCachedIconIndex(const std::string& AExtension) const {
  return ExtensionCache_.GetValue(AExtension, -1);
}

int32_t TSysIconsImageList::AddIcon(const std::string& AText, int32_t AMode) {
  if (AMode == imByExtension && ExtensionCache_.ContainsKey(AText)) return ExtensionCache_.GetValue(AText, -1);
  if (AMode == imByPathCached) {
    const std::string ext = UTF8UpperCase(ExtractExtNoDot(AText));
    if (ExtensionCache_.ContainsKey(ext)) return ExtensionCache_.GetValue(ext, -1);
  }
  QPixmap pixmap;
  if (AMode == imByExtension) {
    // Only the name decides: no file of that name needs to exist.
    const QString name = QStringLiteral("x.") + QString::fromStdString(UTF8LowerCase(AText));
    QIcon icon = ThemeIcon(QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension));
    if (icon.isNull()) icon = TShellIconProvider::Shared().icon(QFileIconProvider::File);
    pixmap = icon.pixmap(kIconSize, kIconSize);
  } else {
    const mode_t kind = KindOf(LookUnderLinkRule(AText));
    if (kind == 0) return -1;
    // An icon file shows its own picture, when it decodes.
    if (kind == S_IFREG && UTF8UpperCase(ExtractExtNoDot(AText)) == "ICO") pixmap = OwnIcon(AText);
    if (pixmap.isNull()) {
      const size_t slash = AText.find_last_not_of('/');
      const bool root = !AText.empty() && slash == std::string::npos;
      const size_t start = slash == std::string::npos ? 0 : AText.rfind('/', slash) + 1;
      const QString name = Decode(slash == std::string::npos ? std::string() : AText.substr(start, slash + 1 - start));
      pixmap = IconOf(TShellIconProvider::Shared(), root, name, kind).pixmap(kIconSize, kIconSize);
    }
  }
  if (pixmap.isNull()) return -1;
  const int32_t index = Add(pixmap);
  if (AMode == imByExtension) ExtensionCache_.SetValue(AText, index);
  return index;
}
