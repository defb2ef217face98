#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace qarvin {

// One running program per user: a lock file in the user's private runtime folder, named after the
// lock text the program has always used, and a local socket beside it through which a second start
// hands its command line to the first. A request is a 32-bit little-endian length followed by the
// hand-over payload; the first instance answers one byte once it has taken the request.
class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLockName = "Qarvin v3 is not multi execution.";
  static constexpr int kPeerTimeoutMs = 2000;

  explicit TSingleInstance(const QString& runtimeDir, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // $XDG_RUNTIME_DIR, else Qt's private runtime folder for the user.
  static QString DefaultRuntimeDir();

  // True for the first instance, which holds the lock until it ends. A lock left by a crashed
  // process is taken over.
  bool TryLock();
  // Starts taking requests (first instance). False when the socket cannot be made.
  bool Listen();
  // Hands a payload to the running instance; retries while it is still starting. False when no
  // instance took it within the time.
  bool Send(const std::string& payload, int timeoutMs = 5000) const;

  QString LockPath() const;
  QString SocketPath() const;

  // A request arrived: the decoded command-line text (empty for a start without arguments).
  std::function<void(const std::u16string& text)> OnRequest;

 private:
  void Accept();
  QString FDir;
  std::unique_ptr<QLockFile> FLock;
  QLocalServer FServer;
};

}  // namespace qarvin
