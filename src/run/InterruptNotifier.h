#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace dravello {

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closed, a remote session dropped) into the
// interrupted() signal on the main thread, so that a front end can stop its run and release
// the engine and the temp folder before it exits. After a signal its default action is
// restored, so the same signal a second time (Ctrl-C pressed again) ends the process at once.
// On Windows the console's Ctrl-C, Ctrl-Break and close events take the place of the signals
// (SIGINT, SIGBREAK and SIGTERM), with the same second-time rule.
class InterruptNotifier final : public QObject {
    Q_OBJECT
  public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

    // What must be done before the process ends where the system ends it whatever it does:
    // on Windows the console's close, log-off and shut-down events, after which the process
    // lives only until the handler returns (or a few seconds). `cleanup` then runs inside
    // the handler, on the handler's own thread, while interrupted() starts the front end's
    // stop on the main thread; it is given the time by which it must be done. Linux's
    // signals leave the front end its own time: unused there.
    using LastCleanup = std::function<void(std::chrono::steady_clock::time_point deadline)>;
    void setLastCleanup(LastCleanup cleanup);

    // Calls `handler` on `context`'s thread for each interrupted(). Connect through this, not
    // to &InterruptNotifier::interrupted from a program: on Windows that address, taken in a
    // program, is the program's stub of the core library's function, which Qt does not find
    // among the signals, and the connection is not made.
    QMetaObject::Connection whenInterrupted(QObject* context, std::function<void(int)> handler);

  signals:
    void interrupted(int signalNumber);

  private:
    std::unique_ptr<QObject> m_watch;  // what watches for the signals on the main thread
};

}  // namespace dravello
