/*
 * Checks how program starts sharing one folder agree on a single owner: the first takes the lock
 * and listens, and a later one sends its arguments over a local socket. Each test builds its
 * instances on a temporary folder of its own. The listener is served by the test thread's event
 * loop, so a send runs on a second thread while the test pumps events. The last test covers taking
 * over what a dead process left behind.
 */
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <thread>

#include "files/OpenRequests.h"

namespace qarvin {
namespace {

// Returns silently when the time runs out, so callers must check the outcome themselves.
void PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SingleInstanceTest, OneLockPerUserAndTheSecondStartHandsItsArgumentsOver) {
  QTemporaryDir dir;
  TSingleInstance first(dir.path());
  ASSERT_TRUE(first.TryLock());
  TSingleInstance second(dir.path());
  EXPECT_FALSE(second.TryLock());
  EXPECT_TRUE(first.LockPath().endsWith(QStringLiteral("/Qarvin v3 is not multi execution.lock")));

  std::vector<std::u16string> got;
  first.OnRequest = [&](const std::u16string& text) { got.push_back(text); };
  ASSERT_TRUE(first.Listen());

  // -1 means still sending, 0 failed, 1 delivered; atomic because the peer thread writes it while
  // this one polls.
  std::atomic<int> sent{-1};
  std::thread peer([&] { sent = second.Send(EncodeHandOver({u"/home/u/a.txt", u"/r10"})) ? 1 : 0; });
  PumpUntil([&] { return sent >= 0 && !got.empty(); });
  peer.join();
  EXPECT_EQ(sent, 1);
  ASSERT_EQ(got.size(), 1u);
  // Both arguments arrive as one text, joined by a line feed.
  EXPECT_EQ(got[0], u"/home/u/a.txt\n/r10");
}

TEST(SingleInstanceTest, AStalledOrOversizedPeerNeitherBlocksNorDeliversAnything) {
  QTemporaryDir dir;
  TSingleInstance first(dir.path());
  ASSERT_TRUE(first.TryLock());
  int requests = 0;
  first.OnRequest = [&](const std::u16string&) { ++requests; };
  ASSERT_TRUE(first.Listen());

  // A peer that sends half a length and stops.
  QLocalSocket stalled;
  stalled.connectToServer(first.SocketPath());
  ASSERT_TRUE(stalled.waitForConnected(1000));
  // The size is passed because the data holds a zero byte, which would end a plain string.
  stalled.write("\x02\x00", 2);
  stalled.flush();
  // One that announces more than the bound.
  QLocalSocket huge;
  huge.connectToServer(first.SocketPath());
  ASSERT_TRUE(huge.waitForConnected(1000));
  // The literal is split so that the hex escape ends at 7f instead of taking in the letters after
  // it.
  huge.write("\xff\xff\xff\x7f" "abcd", 8);
  huge.flush();

  // Meanwhile a proper request goes through at once.
  TSingleInstance second(dir.path());
  std::atomic<int> sent{-1};
  QElapsedTimer t;
  t.start();
  std::thread peer([&] { sent = second.Send(EncodeHandOver({u"/tmp/x"})) ? 1 : 0; });
  PumpUntil([&] { return sent >= 0; });
  peer.join();
  EXPECT_EQ(sent, 1);
  // Finishing within the peer timeout shows that the request did not wait for the stalled peer to
  // expire.
  EXPECT_LT(t.elapsed(), TSingleInstance::kPeerTimeoutMs);
  EXPECT_EQ(requests, 1);
  // Both bad peers are dropped.
  PumpUntil([&] { return stalled.state() == QLocalSocket::UnconnectedState && huge.state() == QLocalSocket::UnconnectedState; },
            TSingleInstance::kPeerTimeoutMs * 2);
  EXPECT_EQ(stalled.state(), QLocalSocket::UnconnectedState);
  EXPECT_EQ(huge.state(), QLocalSocket::UnconnectedState);
  EXPECT_EQ(requests, 1);
}

TEST(SingleInstanceTest, NobodyListeningMeansTheSendGivesUp) {
  QTemporaryDir dir;
  TSingleInstance lone(dir.path());
  EXPECT_FALSE(lone.Send(EncodeHandOver({u"/tmp/x"}), 200));
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST(SingleInstanceTest, TheLockAndSocketOfACrashedInstanceAreTakenOver) {
  QTemporaryDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The crashed instance: takes the lock and dies without releasing it.
    QLockFile lock(TSingleInstance(dir.path()).LockPath());
    // _exit skips destructors, so the QLockFile leaves its file in place; the exit code tells the
    // parent whether the lock was taken.
    _exit(lock.tryLock(0) ? 0 : 1);
  }
  int status = 0;
  // Reaping the child first makes sure its process is gone before the lock is tried again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(QFile::exists(TSingleInstance(dir.path()).LockPath()));
  // A socket file left behind as well.
  QFile stale(TSingleInstance(dir.path()).SocketPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();

  TSingleInstance next(dir.path());
  EXPECT_TRUE(next.TryLock());
  EXPECT_TRUE(next.Listen());
}

}  // namespace
}  // namespace qarvin
