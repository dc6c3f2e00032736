// Shared by the dialog tests: reaching a dialog's controls by object name.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTest>

template <class T>
T* Find(QDialog* w, const char* name) {
  return w->findChild<T*>(name);
}

inline void Click(QDialog* w, const char* name) {
  QTest::mouseClick(Find<QPushButton>(w, name), Qt::LeftButton);
}
