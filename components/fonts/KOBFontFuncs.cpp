#include "components/fonts/KOBFontFuncs.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {

const char* const kPreferredMonospaceFonts[] = {
    "Consolas",         "Lucida Console",      "Courier New",
    "Menlo",            "Andale Mono",         "Courier 10 Pitch",
    "Courier 10 Pitch BT", "Courier 10 Pitch BT Roman", "Liberation Mono",
    "FreeMono",         "Courier"};

}  // namespace

void GetMonospaceFontName(const std::string& ADefault, std::string& AResult,
                          const QStringList& AInstalled, const QString& ADesktopFixedFamily) {
  AResult = ADefault;
  for (const char* name : kPreferredMonospaceFonts) {
    if (AInstalled.contains(QString::fromUtf8(name), Qt::CaseSensitive)) {
      AResult = name;
      return;
    }
  }
  // A system with only its own fonts has none of the names above; the
  // desktop's monospace choice still gives fixed-pitch text.
  if (!ADesktopFixedFamily.isEmpty() && AInstalled.contains(ADesktopFixedFamily, Qt::CaseSensitive))
    AResult = ADesktopFixedFamily.toStdString();
}

void GetMonospaceFontName(const std::string& ADefault, std::string& AResult) {
  // The fixed system font is often an alias ("monospace"); QFontInfo names
  // the family that it resolves to.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  GetMonospaceFontName(ADefault, AResult, QFontDatabase::families(), QFontInfo(fixed).family());
}

int GetFontSizeForTextHeight(const std::string& AFontName, int AHeight) {
  QFont font(QString::fromStdString(AFontName));
  int size = 0;
  do {
    ++size;
    font.setPointSize(size);
  } while (QFontMetrics(font).height() < AHeight && size < kMaxFontSizeForTextHeight);
  return size;
}
