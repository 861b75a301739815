#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace dravello {

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closed, a remote session dropped) into the
// interrupted() signal on the main thread, so that a front end can stop its run and release
// the engine and the temp folder before it exits. After a signal its default action is
// restored, so the same signal a second time (Ctrl-C pressed again) ends the process at once.
class InterruptNotifier final : public QObject {
    Q_OBJECT
  public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

  signals:
    void interrupted(int signalNumber);

  private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace dravello
