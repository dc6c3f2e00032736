// TSplashScreen: the picture window shown for a moment at start-up. A
// frameless window above all others, centred on the primary screen, sized to
// its picture; it takes no focus. It closes after five timer ticks of
// ADuration / 5 ms each, or at once on a click. One splash exists at most:
// showing another while one is up only shows that one again.
//
// Ownership: the window deletes itself when closed (Qt's delete-on-close);
// the process-wide reference is cleared when it closes. Interface thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

class QTimer;

class TSplashScreen : public QWidget {
  Q_OBJECT

 public:
  // The picture comes from the Qt resource AResourceName (":/…"; a name of
  // any other kind is not read) when it exists, else from APicture when
  // given. Without a picture
  // nothing is shown (null).
  static TSplashScreen* ShowSplashScreen(int ADuration, const std::string& AResourceName,
                                         const QImage* APicture);
  // The splash now up, or null.
  static TSplashScreen* Current();
  ~TSplashScreen() override;

 protected:
  void closeEvent(QCloseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  TSplashScreen(int ADuration, const QImage& APicture);
  void Tick();

  QTimer* Timer_ = nullptr;  // child
  int Ticks_ = 0;
};
