#include "components/files/KOBSysIcons.h"

#include <QFile>
#include <QFileIconProvider>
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

}  // namespace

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
  static QMimeDatabase mimeDb;
  QPixmap pixmap;
  if (AMode == imByExtension) {
    // Only the name decides: no file of that name needs to exist.
    const QString name = QStringLiteral("x.") + QString::fromStdString(UTF8LowerCase(AText));
    QIcon icon = ThemeIcon(mimeDb.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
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
    if (pixmap.isNull()) {
      QIcon icon = ThemeIcon(mimeDb.mimeTypeForFile(info, QMimeDatabase::MatchDefault));
      if (icon.isNull()) icon = QFileIconProvider().icon(info);
      pixmap = icon.pixmap(kIconSize, kIconSize);
    }
  }
  if (pixmap.isNull()) return -1;
  const int32_t index = Add(pixmap);
  if (AMode == imByExtension) ExtensionCache_.SetValue(AText, index);
  return index;
}
