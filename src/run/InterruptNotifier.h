#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace dravello {

// Turns SIGINT and SIGTERM into the interrupted() signal on the main thread, so that a front
// end can stop its run and release the engine and the temp folder before it exits. After the
// first signal the default action is restored, so a second Ctrl-C ends the process at once.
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
