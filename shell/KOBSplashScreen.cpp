#include "shell/KOBSplashScreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Guarded: cleared however the window goes.
QPointer<TSplashScreen> CurrentSplash;

}  // namespace

TSplashScreen* TSplashScreen::Current() { return CurrentSplash.data(); }

TSplashScreen* TSplashScreen::ShowSplashScreen(int ADuration, const std::string& AResourceName,
                                               const QImage* APicture) {
  if (CurrentSplash) {
    CurrentSplash->show();
    return CurrentSplash;
  }
  QImage picture;
  // Only the program's resources: a name of any other kind would be read
  // from the file system by name.
  if (AResourceName.starts_with(":/")) picture.load(QString::fromStdString(AResourceName));
  if (picture.isNull() && APicture) picture = *APicture;
  if (picture.isNull()) return nullptr;
  auto* splash = new TSplashScreen(ADuration, picture);
  CurrentSplash = splash;
  splash->show();
  return splash;
}

TSplashScreen::TSplashScreen(int ADuration, const QImage& APicture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setObjectName("splash");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* image = new QLabel(this);
  image->setObjectName("image");
  image->setPixmap(QPixmap::fromImage(APicture));
  image->setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(image);
  setFixedSize(APicture.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  Timer_ = new QTimer(this);
  Timer_->setInterval(std::max(1, ADuration / 5));
  connect(Timer_, &QTimer::timeout, this, &TSplashScreen::Tick);
  Timer_->start();
}

TSplashScreen::~TSplashScreen() {
  if (CurrentSplash.data() == this) CurrentSplash.clear();
}

void TSplashScreen::Tick() {
  if (++Ticks_ < 5) return;
  Timer_->stop();
  close();
}

// A closed splash is deleted when the event loop comes round: showing one
// again before then must make a new one, not show the one about to go.
void TSplashScreen::closeEvent(QCloseEvent* AEvent) {
  if (CurrentSplash.data() == this) CurrentSplash.clear();
  QWidget::closeEvent(AEvent);
}

void TSplashScreen::mousePressEvent(QMouseEvent*) {
  Timer_->stop();
  close();
}
