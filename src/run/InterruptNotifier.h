#pragma once

#include <QObject>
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

  signals:
    void interrupted(int signalNumber);

  private:
    std::unique_ptr<QObject> m_watch;  // what watches for the signals on the main thread
};

}  // namespace dravello
