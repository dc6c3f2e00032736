#include "shell/KOBInstanceManager.h"

#include <QApplication>
#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "foundation/platform/SafeFile.h"

namespace {

void PutU32LE(std::string& AOut, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

uint32_t GetU32LE(const char* AIn) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(AIn[i]);
  return v;
}

bool WriteAll(int AFd, const std::string& AData) {
  size_t done = 0;
  while (done < AData.size()) {
    const ssize_t n = ::send(AFd, AData.data() + done, AData.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits up to AMs for one answer byte; true when it is 1.
bool ReadAnswer(int AFd, int AMs) {
  pollfd p{AFd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, AMs);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char c = 0;
  ssize_t n;
  do n = ::recv(AFd, &c, 1, 0);
  while (n < 0 && errno == EINTR);
  return n == 1 && c == 1;
}

// Connects to the socket at APath, retrying while the first instance starts.
int ConnectWithRetry(const std::string& APath, int AMs) {
  sockaddr_un addr{};
  if (APath.size() >= sizeof(addr.sun_path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, APath.c_str(), APath.size() + 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    ::close(fd);
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool IsBatchParam(const std::string& AParam) { return AParam == "-cl" || AParam == "-batch"; }

}  // namespace

struct TInstanceManager::TConnection {
  QByteArray Buffer;
  QTimer* Stall = nullptr;  // child of the socket
};

TInstanceManager::TInstanceManager(const std::string& AProgID, QWidget* AWindow, const std::string& ARuntimeFolder)
    : Folder_(ARuntimeFolder), Window_(AWindow) {
  for (unsigned char c : AProgID)
    if (std::isalnum(c) && c < 0x80) ReducedID_.push_back(static_cast<char>(std::toupper(c)));
  if (Folder_.empty()) Folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

TInstanceManager::~TInstanceManager() {
  if (Server_) {
    Server_->close();
    // Our socket file goes with us; the lock goes with the descriptor.
    if (First_) RemoveUnderLinkRule(SocketPath(), false);
  }
  if (LockFd_ >= 0) ::close(LockFd_);
}

std::string TInstanceManager::MutexName() const { return "QRV" + ReducedID_ + "M" + kNameSuffix; }
std::string TInstanceManager::MappingName() const { return "QRV" + ReducedID_ + "F" + kNameSuffix; }
std::string TInstanceManager::LockPath() const { return Folder_ + "/" + MutexName() + ".lock"; }
std::string TInstanceManager::SocketPath() const { return Folder_ + "/" + MappingName(); }

bool TInstanceManager::IsPrivateFolder(const std::string& AFolder) {
  if (AFolder.empty()) return false;
  const TLinkRuleLook look = LookUnderLinkRule(AFolder, false);
  const struct stat& st = look.St;
  return look.Found() && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

int TInstanceManager::TakeLock(const std::string& APath, bool& AHeldElsewhere) {
  AHeldElsewhere = false;
  // Made and opened in its folder as the link rule reaches it.
  const size_t slash = APath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : APath.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? APath : APath.substr(slash + 1);
  TSafeWriteReport report;
  const int dir = OpenFolderUnderLinkRule(folder, report);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  ::close(dir);
  if (fd < 0) return -1;
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return fd;
  AHeldElsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return -1;
}

std::string TInstanceManager::AbsoluteIfExisting(const std::string& AParam) {
  if (AParam.empty() || AParam[0] == '/') return AParam;
  // A name that leads through a link the rule refuses counts as existing
  // whatever lies behind it: nothing there is looked at.
  const TLinkRuleLook look = LookUnderLinkRule(AParam, false);
  if (!look.Found() && look.RefusedLink.Empty()) return AParam;
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(AParam), ec);
  return ec ? AParam : abs.string();
}

bool TInstanceManager::ParseParamBlock(const std::string& ABlock, TStrArray& AParams) {
  AParams.clear();
  size_t pos = 0;
  while (pos < ABlock.size()) {
    const size_t end = ABlock.find('\0', pos);
    if (end == std::string::npos) break;  // a string not ended inside the block
    if (end == pos) return true;          // the closing empty string
    AParams.push_back(ABlock.substr(pos, end - pos));
    pos = end + 1;
  }
  AParams.clear();
  return false;
}

bool TInstanceManager::CheckOtherInstance(const TStrArray& AParams) {
  Active_ = false;
  if (!IsPrivateFolder(Folder_)) return false;
  bool heldElsewhere = false;
  LockFd_ = TakeLock(LockPath(), heldElsewhere);
  if (LockFd_ >= 0) {
    Active_ = true;
    First_ = true;
    StartServer();
    return false;
  }
  if (!heldElsewhere) return false;
  // Another instance holds the lock: hand over and end, whatever the hand-over gives.
  Active_ = true;
  bool batch = false;
  for (const auto& p : AParams) batch = batch || IsBatchParam(p);
  if (EnableNewInstanceNotifyProc && !(DisableNewInstanceNotifyProcForBatchVersion && batch)) {
    const int fd = ConnectWithRetry(SocketPath(), ConnectRetryMs);
    if (fd >= 0) {
      if (SendFrame(fd, kCodeNotify, {})) ReadAnswer(fd, AnswerTimeoutMs);
      ::close(fd);
    }
  }
  // The first instance's window lives in another process: it comes to the
  // front itself on the notification.
  if (SendParamsToFistInstanceAutomatically) SendParamsToFirstInstance(AParams);
  return true;
}

bool TInstanceManager::SendFrame(int AFd, uint32_t ACode, const std::string& AData) const {
  std::string frame;
  PutU32LE(frame, ACode);
  PutU32LE(frame, static_cast<uint32_t>(AData.size()));
  frame += AData;
  return WriteAll(AFd, frame);
}

bool TInstanceManager::SendParamsToFirstInstance(const TStrArray& AParams) {
  if (AParams.empty()) return true;
  std::string block;
  for (const auto& p : AParams) {
    // The first instance has another working folder.
    block += AbsoluteIfExisting(p);
    block.push_back('\0');
  }
  block.push_back('\0');
  if (block.size() > kMaxFrameBytes) return false;
  const int fd = ConnectWithRetry(SocketPath(), ConnectRetryMs);
  if (fd < 0) return false;
  const bool ok = SendFrame(fd, kCodeParams, block) && ReadAnswer(fd, AnswerTimeoutMs);
  ::close(fd);
  return ok;
}

bool TInstanceManager::BringWindowToFront(QWidget* AWindow) {
  if (!AWindow) return false;
  AWindow->showNormal();
  AWindow->raise();
  AWindow->activateWindow();
  if (AWindow->isActiveWindow()) return true;
  QApplication::alert(AWindow);
  return false;
}

bool TInstanceManager::StartServer() {
  // A crashed first instance leaves its socket file behind.
  RemoveUnderLinkRule(SocketPath(), false);
  Server_ = new QLocalServer(this);
  Server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(Server_, &QLocalServer::newConnection, this, &TInstanceManager::OnNewConnection);
  return Server_->listen(QString::fromStdString(SocketPath()));
}

void TInstanceManager::OnNewConnection() {
  while (QLocalSocket* s = Server_->nextPendingConnection()) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    const int fd = static_cast<int>(s->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      s->abort();
      s->deleteLater();
      continue;
    }
    auto c = std::make_unique<TConnection>();
    c->Stall = new QTimer(s);
    c->Stall->setSingleShot(true);
    c->Stall->start(StallTimeoutMs);
    connect(c->Stall, &QTimer::timeout, this, [this, s] { Drop(s); });
    connect(s, &QLocalSocket::readyRead, this, [this, s] { ReadFrom(s); });
    connect(s, &QLocalSocket::disconnected, this, [this, s] { Drop(s); });
    Connections_[s] = std::move(c);
    if (s->bytesAvailable() > 0) ReadFrom(s);
  }
}

void TInstanceManager::Drop(QLocalSocket* ASocket) {
  auto it = Connections_.find(ASocket);
  if (it == Connections_.end()) return;
  Connections_.erase(it);
  ASocket->disconnect(this);
  ASocket->abort();
  ASocket->deleteLater();
}

void TInstanceManager::ReadFrom(QLocalSocket* ASocket) {
  auto it = Connections_.find(ASocket);
  if (it == Connections_.end()) return;
  it->second->Buffer += ASocket->readAll();
  it->second->Stall->start(StallTimeoutMs);
  for (;;) {
    TConnection& c = *it->second;
    if (c.Buffer.size() < 8) return;
    const uint32_t code = GetU32LE(c.Buffer.constData());
    const uint32_t length = GetU32LE(c.Buffer.constData() + 4);
    if (length > kMaxFrameBytes) return Drop(ASocket);
    if (static_cast<uint64_t>(c.Buffer.size()) - 8 < length) return;  // wait for the rest
    const std::string data(c.Buffer.constData() + 8, length);
    c.Buffer.remove(0, 8 + static_cast<qsizetype>(length));
    if (code == kCodeParams) {
      TStrArray params;
      if (!ParseParamBlock(data, params)) return Drop(ASocket);
      ASocket->write("\1", 1);
      ASocket->flush();
      bool batch = false;
      for (const auto& p : params) batch = batch || IsBatchParam(p);
      // The handler may run an event loop; the connection may be gone after it.
      if (OnNewInstanceParams) OnNewInstanceParams(params, batch);
    } else {
      ASocket->write("\1", 1);
      ASocket->flush();
      if (code == kCodeNotify && OnNewInstanceNotification) OnNewInstanceNotification();
    }
    it = Connections_.find(ASocket);
    if (it == Connections_.end()) return;
  }
}
