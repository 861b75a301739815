#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "run/MessageChannel.h"

class QWidget;

namespace dravello {

class MessagePresenter;

// Shows the pipeline's messages ("无法启动MS-Word!", "Image save failed!") as modal boxes over
// the main window, on the window's thread. A worker that raises one waits until the box
// is closed, or until the channel is uninstalled, whichever comes first.
class WindowMessageChannel final : public QObject {
    Q_OBJECT
  public:
    WindowMessageChannel(MessagePresenter& presenter, QWidget* window);
    ~WindowMessageChannel() override;

    // Makes this the message channel of the process.
    void install();
    // Shows no more boxes: a worker waiting for one, or about to raise one, goes on at
    // once, even while the box it asked for is still open (the window's thread may be
    // inside that box's event loop, which cannot end before the worker has).
    void uninstall();

  private:
    struct Gate;

    void show(const QString& text);

    MessagePresenter& m_presenter;
    QPointer<QWidget> m_window;
    std::shared_ptr<Gate> m_gate;  // shared with the workers waiting for a box
    bool m_installed = false;
    MessageHandler m_previous;
};

}  // namespace dravello
