#include "components/files/KOBSysIcons.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"

namespace {

constexpr int kIconSize = 16;

QString Decode(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

QIcon ThemeIcon(const QMimeType& mime) {
  if (!mime.isValid()) return {};
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  return icon;
}

// The type of a path from its name and its file type alone: nothing is
// opened (QMimeDatabase's default match reads a file whose name does not
// decide, and reading /proc/kmsg or a FIFO blocks).
QMimeType MimeTypeOf(const QFileInfo& AInfo) {
  QMimeDatabase mimeDb;
  if (AInfo.isDir()) return mimeDb.mimeTypeForName(QStringLiteral("inode/directory"));
  if (!AInfo.isFile()) {
    struct stat st {};
    if (::stat(QFile::encodeName(AInfo.absoluteFilePath()).constData(), &st) == 0) {
      if (S_ISFIFO(st.st_mode)) return mimeDb.mimeTypeForName(QStringLiteral("inode/fifo"));
      if (S_ISSOCK(st.st_mode)) return mimeDb.mimeTypeForName(QStringLiteral("inode/socket"));
      if (S_ISCHR(st.st_mode)) return mimeDb.mimeTypeForName(QStringLiteral("inode/chardevice"));
      if (S_ISBLK(st.st_mode)) return mimeDb.mimeTypeForName(QStringLiteral("inode/blockdevice"));
    }
  }
  return mimeDb.mimeTypeForFile(AInfo.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon TShellIconProvider::icon(const QFileInfo& AInfo) const {
  if (AInfo.isRoot()) return icon(Drive);
  const QIcon themed = ThemeIcon(MimeTypeOf(AInfo));
  if (!themed.isNull()) return themed;
  return icon(AInfo.isDir() ? Folder : File);
}

QString TShellIconProvider::type(const QFileInfo& AInfo) const {
  // The names Qt's own provider gives, in Qt's translations.
  if (AInfo.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
  if (AInfo.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
  if (AInfo.isSymLink() && !AInfo.exists())
    return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut", "All other platforms");
  const QMimeType mime = MimeTypeOf(AInfo);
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
    const QString path = Decode(AText);
    const QFileInfo info(path);
    if (!info.exists()) return -1;
    if (info.isFile() && info.suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0) {
      // An icon file shows its own picture, when it decodes.
      QPixmap own;
      if (own.load(path)) pixmap = own;
    }
    if (pixmap.isNull()) pixmap = TShellIconProvider::Shared().icon(info).pixmap(kIconSize, kIconSize);
  }
  if (pixmap.isNull()) return -1;
  const int32_t index = Add(pixmap);
  if (AMode == imByExtension) ExtensionCache_.SetValue(AText, index);
  return index;
}
