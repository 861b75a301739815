#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>

#include "run/RunSettings.h"

namespace dravello {

class ConvertClass;

// The result of one document of a run.
struct DocumentResult {
    enum class Status { Converted, ExportFailed, RenderFailed, NoFamily, Stopped };
    Status status = Status::Converted;
    QString path;            // the document
    QString documentFolder;  // where its page images went
    int pages = 0;           // page images written
    QString error;           // why it failed, for the user (empty when converted)
};

// Posted to the receiver after each document (index 0 .. N-1) and once at the end of
// the run (index -1, no result).
class ConvertProgressEvent final : public QEvent {
  public:
    static QEvent::Type eventType();  // QEvent::User + 12
    ConvertProgressEvent(int index, DocumentResult result);
    int index() const { return m_index; }
    const DocumentResult& result() const { return m_result; }

  private:
    int m_index;
    DocumentResult m_result;
};

// The batch worker of one run: converts the documents of `settings` one after another
// on its own thread (at idle priority) and posts a ConvertProgressEvent to `receiver`
// after each document and at the end. After a stop request the document in progress is
// reported as stopped and the run ends with the -1 event; later documents get no report.
// Destroying a running worker asks it to stop and waits for it.
class ConvertWorker final : public QThread {
    Q_OBJECT
  public:
    ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent = nullptr);
    ~ConvertWorker() override;

    // Asks the run to end between pages and between documents, and interrupts the engine
    // so that an export in progress fails promptly. Callable from any thread; returns at
    // once.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

  protected:
    void run() override;  // ConvertThreadProc

  private:
    DocumentResult ConvertDocument(ConvertClass& convert, const QString& path);
    void Post(int index, DocumentResult result);

    RunSettings m_settings;
    QPointer<QObject> m_receiver;
    std::atomic<bool> m_stop{false};
};

// For a front end that is about to exit, after its worker has finished (or was never
// started): stops the office engine and removes the temp workspace.
void ReleaseRunResources();

}  // namespace dravello
