// What the program hands the desktop's opener: while an object of this class
// lives, QDesktopServices::openUrl gives every "file:" URL to it instead of
// starting a program. Header only: for the Qt test programs.
//
// QDesktopServices calls a handler's slot by name, and the test programs run
// no moc; QTextBrowser's setSource is a slot that takes a URL, and its work
// is done by a virtual function, which this class replaces.
#pragma once

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>
#include <string>
#include <vector>

class OpenedUrls : public QTextBrowser {
 public:
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "setSource"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  // Each URL as it would go out (percent escapes as they stand).
  std::vector<std::string> Encoded() const {
    std::vector<std::string> encoded;
    for (const QUrl& u : Urls) encoded.push_back(u.toEncoded().toStdString());
    return encoded;
  }

  std::vector<QUrl> Urls;

 protected:
  void doSetSource(const QUrl& AUrl, QTextDocument::ResourceType) override { Urls.push_back(AUrl); }
};
