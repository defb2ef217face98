/*
 * Keeps one owner per runtime folder and passes the request of a later start to it. The owner
 * takes the lock with TryLock and then calls Listen; from there Accept runs on the event loop and
 * gives each decoded request to OnRequest. Send is the other end: it blocks its caller until the
 * owner answers or the time runs out. Both ends derive the socket path from FDir, so they meet
 * only when built with the same folder.
 */
#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include "files/OpenRequests.h"

namespace qarvin {

namespace {

// Only the same user may hand us files to open.
bool PeerIsSameUser(QLocalSocket* socket) {
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  const int fd = static_cast<int>(socket->socketDescriptor());
  // The kernel supplies the peer's user id, so the peer cannot choose it; a failed query counts as
  // a foreign user.
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& runtimeDir, QObject* parent) : QObject(parent), FDir(runtimeDir) {
  FServer.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() {
  // The socket closes before the lock is released, because a new owner may listen on the same path
  // as soon as the lock is free.
  FServer.close();
  if (FLock) FLock->unlock();
}

QString TSingleInstance::DefaultRuntimeDir() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(xdg).exists()) return xdg;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString TSingleInstance::LockPath() const { return FDir + QLatin1Char('/') + QLatin1String(kLockName) + QStringLiteral("lock"); }

QString TSingleInstance::SocketPath() const {
  return FDir + QLatin1Char('/') + QLatin1String(kLockName) + QStringLiteral("socket");
}

bool TSingleInstance::TryLock() {
  FLock = std::make_unique<QLockFile>(LockPath());
  FLock->setStaleLockTime(0);  // a lock is stale only when its process is gone
  // Zero means no waiting: a lock held by a live process gives false at once.
  return FLock->tryLock(0);
}

// Call this only after TryLock has returned true, or the removal would take the path away from a
// running instance.
bool TSingleInstance::Listen() {
  // A socket left by a crashed instance: we hold the lock, so nobody listens on it.
  QLocalServer::removeServer(SocketPath());
  return FServer.listen(SocketPath());
}

void TSingleInstance::Accept() {
  while (QLocalSocket* socket = FServer.nextPendingConnection()) {
    if (!PeerIsSameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Read without ever waiting: a peer that stalls is dropped by the timer, the window keeps going.
    auto buffer = std::make_shared<QByteArray>();
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    // A request may arrive in pieces, so the shared buffer carries the bytes from one call to the
    // next.
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, timer] {
      buffer->append(socket->read(4 + static_cast<qint64>(kMaxHandOverBytes) - buffer->size()));
      if (buffer->size() < 4) return;
      const auto* p = reinterpret_cast<const unsigned char*>(buffer->constData());
      // Lowest byte first: 5, 1, 0, 0 gives 5 + 256 = 261. The top byte is widened before its
      // shift, since 128 or more would not fit a signed int.
      const std::uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
      if (length > kMaxHandOverBytes) {
        socket->abort();
        return;
      }
      if (static_cast<std::uint32_t>(buffer->size() - 4) < length) return;
      timer->stop();
      std::u16string text;
      // Length 0 is a start without arguments, so text stays empty and the decoder is not called.
      const bool ok = length == 0 || DecodeHandOver(std::string_view(buffer->constData() + 4, length), text);
      socket->write(ok ? "k" : "e", 1);
      // The answer goes out before OnRequest runs, so the sender does not wait for the handler's
      // work.
      socket->flush();
      socket->disconnectFromServer();
      if (ok && OnRequest) OnRequest(text);
    });
    timer->start(kPeerTimeoutMs);
  }
}

bool TSingleInstance::Send(const std::string& payload, int timeoutMs) const {
  // One deadline covers connecting, writing and reading together.
  QDeadlineTimer deadline(timeoutMs);
  QByteArray message(4, '\0');
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) message[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  message.append(payload.data(), static_cast<qsizetype>(payload.size()));
  // Only a failed connection is retried; once connected, each outcome returns, so a request is not
  // handed over twice.
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      socket.write(message);
      if (socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) ||
          socket.bytesToWrite() == 0) {
        while (socket.bytesAvailable() < 1 &&
               socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
        }
        if (socket.bytesAvailable() >= 1) return socket.read(1) == "k";
      }
      return false;
    }
    // The first instance holds the lock but is not listening yet.
    QThread::msleep(20);
  }
  return false;
}

}  // namespace qarvin
