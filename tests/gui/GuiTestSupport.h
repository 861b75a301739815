#pragma once

// Shared pieces of the window tests: the application object, and a presenter and a shell
// that answer for the user and record what the program asked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <deque>
#include <functional>
#include <ostream>

#include "Platform.h"
#include "TestSupport.h"
#include "app/CDravelloApp.h"
#include "ui/CDravelloDlg.h"
#include "ui/DesktopShell.h"
#include "ui/MessagePresenter.h"

namespace dravello::test {

// One application object for the whole test program, the desktop program's own (with its
// font and Qt's translations for the locale the tests run under), named like it.
class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dravello";
        static char* argv[] = {name, nullptr};
        m_app = new CDravelloApp(argc, argv);
    }
    void TearDown() override { delete m_app; }

  private:
    CDravelloApp* m_app = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Answers message boxes from a script of answers (true = OK / Yes) and records every box as
// "text" for OK boxes, "text [OK/Cancel]" or "text [Yes/No]" for questions.
class FakePresenter final : public MessagePresenter {
  public:
    std::deque<bool> answers;
    QStringList shown;
    std::function<void()> onInformation;  // runs while an OK box is "open"

    void information(QWidget*, const QString& text) override {
        shown << text;
        if (onInformation) onInformation();
    }
    bool question(QWidget*, const QString& text, Question buttons) override {
        shown << text + (buttons == Question::OkCancel ? QStringLiteral(" [OK/Cancel]")
                                                       : QStringLiteral(" [Yes/No]"));
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << text.toStdString();
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Returns the scripted choices of file dialogs and folder pickers and records what the
// program asked for and what it opened.
class FakeShell final : public DesktopShell {
  public:
    QStringList filesToPick;  // what the next file dialog returns
    QString folderToPick;     // what the next folder picker returns (empty: cancelled)
    QStringList asked;        // "files: <filter>" or "folder: <title>"
    QStringList opened;       // addresses handed to the launcher

    QStringList openFileNames(QWidget*, const QString& filterText, const QStringList&) override {
        asked << QStringLiteral("files: ") + filterText;
        return filesToPick;
    }
    QString browseForFolder(QWidget*, const QString& title) override {
        asked << QStringLiteral("folder: ") + title;
        return folderToPick;
    }
    void open(const QString& urlOrPath) override { opened << urlOrPath; }
};

// A main window whose boxes, dialogs and pickers are answered by the test.
class WindowTest : public ::testing::Test {
  protected:
    void click(const char* name) {
        window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    }
    QTableWidget* list() { return window.findChild<QTableWidget*>(QStringLiteral("documentList")); }
    QStringList statuses() {
        QStringList texts;
        for (int row = 0; row < list()->rowCount(); ++row) texts << list()->item(row, 1)->text();
        return texts;
    }

    FakePresenter presenter;
    FakeShell shell;
    CDravelloDlg window{presenter, shell};
};

// Handles events until `done` holds or `timeoutMs` has passed; returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// Sends this process `signalNumber` once, as soon as a box or dialog is open modally: from
// within that box's own event loop, where a termination request lands when the user has left
// a box open. A box still open 10 s later is closed here, so that a regression fails the test
// instead of hanging it.
class TerminationWhileABoxIsOpen final {
  public:
    explicit TerminationWhileABoxIsOpen(int signalNumber) : m_signal(signalNumber) {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { poll(); });
        m_poll.start(10);
    }
    bool sent() const { return m_clock.isValid(); }
    bool boxLeftOpen() const { return m_leftOpen; }

  private:
    void poll() {
        QWidget* box = QApplication::activeModalWidget();
        if (!sent()) {
            if (!box) return;
            m_clock.start();
            SendSignal(m_signal);
        } else if (box && m_clock.hasExpired(10000)) {
            m_leftOpen = true;
            if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
        }
    }

    const int m_signal;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_leftOpen = false;
};

// Hands the next message box to `inspect` as soon as it is open modally, then closes it
// unanswered (a question counts as cancelled). Returns at once: the box opens later, from the
// caller's click.
inline void WhenABoxOpens(std::function<void(QMessageBox&)> inspect) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect = std::move(inspect)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll->stop();
        poll->deleteLater();
        inspect(*box);
        box->reject();
    });
    poll->start(10);
}

// The colour of one pixel of a grab, without alpha.
inline QRgb PixelAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

}  // namespace dravello::test
