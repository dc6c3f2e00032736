/*
 * Turns file timestamps into local date-times and asks the desktop's file manager, over the
 * session bus, to show an item's properties. The availability check and the request are
 * independent: each gets the session bus for itself, and the request does not repeat the check.
 * The path is turned into call arguments first, so an unusable one is refused before the bus is
 * touched.
 */
#include "components/files/KOBFilePropsFuncs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <string_view>

#include "components/files/KOBPathBytes.h"

namespace {
const char* const kFileManagerService = "org.freedesktop.FileManager1";
const char* const kFileManagerPath = "/org/freedesktop/FileManager1";
}  // namespace

TDateTime FileTimeToLocalDateTime(const timespec& AFileTime) {
  tm local{};
  const time_t sec = AFileTime.tv_sec;
  if (localtime_r(&sec, &local) == nullptr) return 0;
  // Keeps the milliseconds passed on below within 0 to 999.
  if (AFileTime.tv_nsec < 0 || AFileTime.tv_nsec >= 1000000000) return 0;
  // A leap second (tm_sec 60) is folded into the second before it.
  const int32_t s = local.tm_sec > 59 ? 59 : local.tm_sec;
  TDateTime value = 0;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Nanoseconds are
  // cut, not rounded: 1999999 gives 1 ms.
  if (!TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, s,
                         static_cast<int32_t>(AFileTime.tv_nsec / 1000000), value))
    return 0;
  return value;
}

bool CanShowFileProperties() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  // An error reply is not final: the activatable names are still asked for.
  const auto registered = bus.interface()->isServiceRegistered(QString::fromLatin1(kFileManagerService));
  if (registered.isValid() && registered.value()) return true;
  // A file manager that is started on demand counts too.
  const auto activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(QString::fromLatin1(kFileManagerService));
}

QVariantList FilePropertiesCallArguments(const std::string& AFileName) {
  std::string_view path = AFileName;
  // Just one slash goes: "/a/b//" becomes "/a/b/".
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path.front() != '/') return {};
  // File names are bytes: the URL keeps them percent-encoded.
  return {QStringList{PathUrl(path).toString(QUrl::FullyEncoded)}, QString()};
}

bool ShowFileProperties(const std::string& AFileName) {
  const QVariantList arguments = FilePropertiesCallArguments(AFileName);
  if (arguments.isEmpty()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService),
                                                     QString::fromLatin1(kFileManagerPath),
                                                     QString::fromLatin1(kFileManagerService),
                                                     QStringLiteral("ShowItemProperties"));
  call.setArguments(arguments);
  // True means the message was queued; no reply is awaited.
  return bus.send(call);
}
