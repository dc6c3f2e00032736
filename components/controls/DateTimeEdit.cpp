/*
 * Turns the system's date and time formats into one fixed-width format and a matching input mask,
 * then keeps DateTime_ and the masked text in step. Typing goes from the text through ReadText
 * into DateTime_ and on to the callbacks. Setters go the other way with signals blocked and raise
 * no callback. DateTimeFormat_ serves both directions, so it must exist before a value is shown or
 * read.
 */
#include "components/controls/DateTimeEdit.h"

#include <QLocale>
#include <QSignalBlocker>

#include "foundation/basic/KOBBasic.h"

namespace {

// One Qt format into this edit's letters. Quoted text and other characters
// are literals; fields this edit cannot show are dropped with the blanks
// around them.
std::string ConvertQtFormat(const QString& AFormat) {
  // For example, "h:mm:ss AP" gives "hh", ":", "nn", ":", "ss" and a blank, while A and P add
  // nothing; the trimming below leaves "hh:nn:ss".
  std::string result;
  const int n = int(AFormat.size());
  for (int i = 0; i < n;) {
    const QChar c = AFormat[i];
    if (c == u'\'') {
      // '' is a quote; 'text' is literal.
      int j = i + 1;
      if (j < n && AFormat[j] == u'\'') {
        result += '\'';
        i += 2;
        continue;
      }
      while (j < n && AFormat[j] != u'\'') result += AFormat.mid(j++, 1).toStdString();
      // An unclosed quote takes the rest of the text; i then lies past n and the loop ends.
      i = j + 1;
      continue;
    }
    // A run of equal letters is one field, so "M" and "MM" both become "mm". Minutes become "nn",
    // which keeps them apart from months.
    int run = 1;
    while (i + run < n && AFormat[i + run] == c) ++run;
    switch (c.unicode()) {
      case 'd': result += run <= 2 ? "dd" : ""; break;  // ddd, dddd: day names
      case 'M': result += "mm"; break;
      case 'y': result += "yyyy"; break;
      case 'h':
      case 'H': result += "hh"; break;
      case 'm': result += "nn"; break;
      case 's': result += "ss"; break;
      case 'z':
      case 'a':
      case 'A':
      case 'p':
      case 'P':
      case 't': break;  // milliseconds, AM/PM, time zone
      default: result += AFormat.mid(i, run).toStdString(); break;
    }
    i += run;
  }
  // A dropped field leaves its blank behind ("h:mm:ss AP").
  const size_t first = result.find_first_not_of(' '), last = result.find_last_not_of(' ');
  // Nothing but blanks is left, and first would be no valid start for substr.
  if (first == std::string::npos) return {};
  result = result.substr(first, last - first + 1);
  while (result.find("  ") != std::string::npos) result = ReplaceAll(result, "  ", " ");
  return result;
}

}  // namespace

void BuildDateTimeFormat(const QString& AQtDateFormat, const QString& AQtTimeFormat, std::string& AFormat,
                         QString& AMask) {
  AFormat = ConvertQtFormat(AQtDateFormat) + " " + ConvertQtFormat(AQtTimeFormat);
  AMask.clear();
  // Each character of the format gives one mask position, so text and format line up: "mm/dd/yyyy
  // hh:nn:ss" and its mask both cover 19 positions.
  for (const QChar c : QString::fromStdString(AFormat)) {
    if (QStringLiteral("dmyhns").contains(c)) {
      AMask += u'9';
      continue;
    }
    // Characters that mean something in a Qt mask are escaped.
    if (QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c)) AMask += u'\\';
    AMask += c;
  }
  // The character after the semicolon is shown in positions still empty.
  AMask += ";_";
}

TDateTimeEdit::TDateTimeEdit(QWidget* AParent) : QLineEdit(AParent) {
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
    const TDateTime before = DateTime_;
    ReadText();
    if (OnChange) OnChange(this);
    // Compared after OnChange, so a value set by that handler counts too. Typing that leaves the
    // value as it was raises OnChange only.
    if (DateTime_ != before && OnDateTimeChange) OnDateTimeChange(this, DateTime_);
  });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    ReadText();
    if (OnEditingDone) OnEditingDone(this);
  });
  // The format comes first, because SetDateTime writes the text with it.
  SetFormat(defDefault);
  SetDateTime(Now());
}

void TDateTimeEdit::SetFormat(TDateTimeEditFormat AValue) {
  Format_ = AValue;
  const QLocale locale = QLocale::system();
  QString mask;
  BuildDateTimeFormat(locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat),
                      DateTimeFormat_, mask);
  const QSignalBlocker blocker(this);
  // The mask goes in before the text, since Qt fits whatever text is present to a new mask.
  setInputMask(mask);
  setText(QString::fromStdString(FormatDateTime(DateTimeFormat_, DateTime_)));
}

void TDateTimeEdit::SetDateTime(TDateTime AValue) {
  if (AValue == DateTime_) return;
  DateTime_ = AValue;
  const QSignalBlocker blocker(this);
  setText(QString::fromStdString(FormatDateTime(DateTimeFormat_, DateTime_)));
}

bool TDateTimeEdit::ReadText() {
  // The current value is passed as the fallback, so unfinished text yields an equal value and
  // ReadText returns false.
  const TDateTime value = ParseDateTimeByFormat(text().toStdString(), DateTimeFormat_, DateTime_);
  if (value == DateTime_) return false;
  DateTime_ = value;
  return true;
}

std::string TDateTimeEdit::DateTimeAsYYYYMMDDHHIISSStringWithoutSeparator() const {
  return DateTimeToStamp(DateTime_);
}

void TDateTimeEdit::SetDateTimeAsYYYYMMDDHHIISSStringWithoutSeparator(const std::string& AValue) {
  // The fallback works here as well: a rejected stamp comes back as the current value, and
  // SetDateTime returns without touching the text.
  SetDateTime(StampToDateTime(AValue, DateTime_));
}
