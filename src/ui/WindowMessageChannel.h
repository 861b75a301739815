#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>

#include "run/MessageChannel.h"

class QWidget;

namespace dravello {

class MessagePresenter;

// Shows the pipeline's messages ("无法启动MS-Word!", "Image save failed!") as modal boxes over
// the main window, on the window's thread. A worker that raises one waits until the box
// is closed.
class WindowMessageChannel final : public QObject {
    Q_OBJECT
  public:
    WindowMessageChannel(MessagePresenter& presenter, QWidget* window);
    ~WindowMessageChannel() override;

    // Makes this the message channel of the process.
    void install();
    // Shows no more boxes: a worker waiting for one, or about to raise one, goes on at
    // once, as long as the window's thread keeps handling events until the worker ends.
    void uninstall();

  private:
    void show(const QString& text);

    MessagePresenter& m_presenter;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_open{false};
    bool m_installed = false;
    MessageHandler m_previous;
};

}  // namespace dravello
