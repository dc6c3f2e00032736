#include "components/controls/AdvancedEdit.h"

#include <QKeyEvent>

void TAdvancedEdit::keyPressEvent(QKeyEvent* AEvent) {
  // Only typed characters are filtered: editing keys, shortcuts and keys
  // without text pass.
  if (AllowedCharacters == acOnlyDigits && !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const QString text = AEvent->text();
    if (!text.isEmpty() && text[0].isPrint()) {
      for (const QChar c : text)
        if (c < u'0' || c > u'9') {
          AEvent->accept();
          return;
        }
    }
  }
  QLineEdit::keyPressEvent(AEvent);
}
