// TInstanceManager: lets one instance of the program run per user. The first
// start takes an flock on a lock file in the user's private runtime folder and
// listens on a local socket beside it; a later start finds the lock taken,
// connects, hands over a notification and its command-line parameters, and
// ends. The kernel drops the lock however the first process ends, so a crashed
// instance never blocks the next start; its socket file left behind is removed.
//
// Wire format, both directions on one connection: frames of a 32-bit
// little-endian code, a 32-bit little-endian length and that many bytes; the
// receiver answers every complete frame with the single byte 1. Code
// kCodeNotify carries nothing; kCodeParams carries each parameter's bytes plus
// a NUL and one more NUL at the end (bytes as given, not converted).
//
// The socket is outside input: a peer of another user is closed unread; an
// oversized length, a frame that stalls, a string not ended inside the frame
// or a block without its closing empty string delivers nothing and closes the
// connection; an unknown code is answered and ignored.
//
// Single-instance mode is off for this start (Active() false, the check says
// "no other instance") when the runtime folder is not a real folder of the
// user with mode 0700, or the lock file cannot be opened.
//
// Threads: the first instance's side runs on the interface thread (Qt
// events). The second start's side is plain blocking socket code with
// timeouts and touches no Qt object, so tests may run it on another thread.
// Ownership: the window is borrowed; the server and its connections are owned.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"

class QLocalServer;
class QLocalSocket;
class QWidget;

class TInstanceManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kNameSuffix = "7QV3K9R2M5T8X4N6B1W";
  static constexpr uint32_t kCodeNotify = 1134;
  static constexpr uint32_t kCodeParams = 380329;
  // A parameter block larger than this is refused unread.
  static constexpr uint32_t kMaxFrameBytes = 8u * 1024 * 1024;

  // ARuntimeFolder empty: the user's runtime folder (QStandardPaths).
  TInstanceManager(const std::string& AProgID, QWidget* AWindow, const std::string& ARuntimeFolder = {});
  ~TInstanceManager() override;

  // "QRV" + id (ASCII letters and digits, upper case) + "M"/"F" + suffix.
  std::string MutexName() const;
  std::string MappingName() const;
  // Paths in the runtime folder: the lock file and the socket.
  std::string LockPath() const;
  std::string SocketPath() const;

  // True when another instance runs (this one should end). AParams are this
  // start's parameters (1 to the last), sent as the flags say.
  bool CheckOtherInstance(const TStrArray& AParams);
  // Sends AParams to the first instance; true when there are none or the
  // first instance answered.
  bool SendParamsToFirstInstance(const TStrArray& AParams);
  // Restores, raises and activates AWindow; where the desktop keeps the focus
  // elsewhere, asks for attention. True when the window became active.
  static bool BringWindowToFront(QWidget* AWindow);

  // Whether single-instance mode is on for this start (decided by the check).
  bool Active() const { return Active_; }
  bool IsFirstInstance() const { return First_; }

  bool SetFirstInstanceToForeground = true;
  bool SendParamsToFistInstanceAutomatically = true;
  bool EnableNewInstanceNotifyProc = false;
  bool DisableNewInstanceNotifyProcForBatchVersion = true;
  std::function<void(const TStrArray& AParams, bool ABatchProcess)> OnNewInstanceParams;
  std::function<void()> OnNewInstanceNotification;

  // Timeouts (milliseconds); tests shorten them.
  int ConnectRetryMs = 2000;
  int AnswerTimeoutMs = 5000;
  int StallTimeoutMs = 5000;

  // Takes the exclusive lock on APath (created 0600, a link at its name not
  // followed, its folder reached under the link rule of SafeFile.h);
  // the descriptor holding it, or -1 when it is held elsewhere or fails
  // (AHeldElsewhere tells which).
  static int TakeLock(const std::string& APath, bool& AHeldElsewhere);
  // Whether AFolder is a real folder (not a link) of this user with mode 0700,
  // looked at under the link rule.
  static bool IsPrivateFolder(const std::string& AFolder);
  // A parameter that names an existing path (looked at under the link rule;
  // one through a refused link counts as existing), made absolute (links
  // kept).
  static std::string AbsoluteIfExisting(const std::string& AParam);
  // Reads a parameter block: strings up to NUL until an empty one. False when
  // a string is not ended inside the block or the closing empty one is missing.
  static bool ParseParamBlock(const std::string& ABlock, TStrArray& AParams);

 private:
  struct TConnection;
  bool StartServer();
  void OnNewConnection();
  void ReadFrom(QLocalSocket* ASocket);
  void Drop(QLocalSocket* ASocket);
  bool SendFrame(int AFd, uint32_t ACode, const std::string& AData) const;

  std::string ReducedID_;
  std::string Folder_;
  QWidget* Window_ = nullptr;
  int LockFd_ = -1;
  bool Active_ = false;
  bool First_ = false;
  QLocalServer* Server_ = nullptr;  // child of this object
  std::map<QLocalSocket*, std::unique_ptr<TConnection>> Connections_;
};
