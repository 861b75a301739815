// The console's close, log-off and shut-down events: Windows ends the process as soon as the
// handler returns, so the clean-up of a stop (the office call in progress and its process,
// the temp workspace) is done inside the handler. The tests call the handler as the system
// would, for the events a test cannot send (GenerateConsoleCtrlEvent sends only Ctrl-C and
// Ctrl-Break), against the recording automation server in the middle of a call.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "TestSupport.h"
#include "batch/ConvertWorker.h"
#include "batch/TempWorkspace.h"
#include "run/InterruptNotifier.h"
#include "run/RunSettings.h"
#include "run/windows/ConsoleEvent.h"
#include "windows/RecordingServer.h"

#include <windows.h>

using namespace dravello;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "ConsoleCloseTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The process id of the office that received an Open of `name`, from the server's log
// (tab-separated: ProgID, process id, member, ...); 0 while there is none.
unsigned long OfficeOpening(const QString& log, const QString& name) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 5 && fields[2] == u"Open" && line.contains(name))
            return fields[1].toULong();
    }
    return 0;
}

// Stands for the front end: the last event of the run ends its loop.
class Receiver final : public QObject {
  public:
    QEventLoop loop;
    bool event(QEvent* e) override {
        if (e->type() != ConvertProgressEvent::eventType()) return QObject::event(e);
        if (static_cast<ConvertProgressEvent*>(e)->index() == -1) loop.quit();
        return true;
    }
};

TEST(ConsoleClose, TheHandlerEndsTheOfficeCallAndRemovesTheWorkspaceBeforeItReturns) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = QDir::toNativeSeparators(dir.filePath("calls.log"));
    ASSERT_EQ(test::RunRecordingServer({"/register", log}), 0);
    const struct Unregister {
        ~Unregister() { test::RunRecordingServer({"/unregister"}); }
    } unregister;

    const QString document = dir.filePath("hangs.docx");
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hang");  // its office never answers Open
    }
    RunSettings settings;
    settings.documentPaths = {document};
    settings.officeSuite = 0;
    settings.imageExtension = QStringLiteral(".png");
    settings.imageSizeLevel = 1;
    settings.runFolder = dir.filePath("run");
    QDir().mkpath(settings.runFolder);
    TheRunSettings() = settings;

    InterruptNotifier interrupt;
    interrupt.setLastCleanup(ReleaseRunResourcesBefore);
    int signalled = 0;
    interrupt.whenInterrupted(&interrupt, [&](int signalNumber) { signalled = signalNumber; });

    Receiver receiver;
    ConvertWorker worker(settings, &receiver, nullptr, 1, 1);
    interrupt.whenInterrupted(&receiver, [&worker](int) { worker.requestStop(); });
    const QString workspace = TempWorkspace::path();
    unsigned long office = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &receiver, [&] {
        office = OfficeOpening(log, QStringLiteral("hangs.docx"));
        if (office == 0) return;
        poll.stop();
        // The console is closed while the office hangs in Open.
        EXPECT_TRUE(OnConsoleEvent(CTRL_CLOSE_EVENT));
        // Done by the time the handler returned, before the main thread's stop ran.
        EXPECT_EQ(signalled, 0);
        EXPECT_FALSE(test::ProcessRuns(office));
        EXPECT_FALSE(QFileInfo::exists(workspace)) << workspace.toStdString();
        EXPECT_TRUE(TempWorkspace::path().isEmpty()) << "made again";
    });
    poll.start(50);
    worker.start();
    receiver.loop.exec();
    ASSERT_TRUE(worker.wait());
    ASSERT_NE(office, 0u) << "the office never received the document";
    EXPECT_EQ(signalled, SIGTERM);
}

// Ctrl-C and Ctrl-Break leave the clean-up to the front end's stop, which has its time.
TEST(ConsoleClose, CtrlCOnlyAsksTheFrontEndToStop) {
    App();
    InterruptNotifier interrupt;
    bool cleaned = false;
    interrupt.setLastCleanup([&](auto) { cleaned = true; });
    int signalled = 0;
    ASSERT_TRUE(
        interrupt.whenInterrupted(&interrupt, [&](int signalNumber) { signalled = signalNumber; }));
    EXPECT_TRUE(OnConsoleEvent(CTRL_C_EVENT));
    QCoreApplication::processEvents();
    EXPECT_EQ(signalled, SIGINT);
    EXPECT_FALSE(cleaned);
}

}  // namespace
