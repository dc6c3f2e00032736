#include "components/common/KOBPathShortening.h"

#include <QFontMetrics>
#include <QString>

std::string ShortenPathToWidth(const std::string& APath, int AWidth, const QFontMetrics& AMetrics) {
  if (AWidth <= 0) return std::string();
  const QString path = QString::fromStdString(APath);
  if (AMetrics.horizontalAdvance(path) <= AWidth) return APath;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString name = path.mid(slash + 1);
  const int nameWidth = AMetrics.horizontalAdvance(name);
  if (slash < 0 || nameWidth >= AWidth) return AMetrics.elidedText(name, Qt::ElideMiddle, AWidth).toStdString();
  const QString folder = AMetrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, AWidth - nameWidth);
  // No room for even the ellipsis before the name: the end of the path,
  // marked as cut.
  if (folder.isEmpty()) return AMetrics.elidedText(path, Qt::ElideLeft, AWidth).toStdString();
  return (folder + name).toStdString();
}
