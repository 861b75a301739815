// Writes screenshots of the windows into DRAVELLO_SCREENSHOT_DIR (scripts/screenshot sets
// it; otherwise a temporary folder) and checks that each holds the window's painting.

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "ui/CAboutDlg.h"
#include "ui/CDravelloDlg.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/UiTexts.h"

using namespace dravello;
using namespace dravello::test;

namespace {

class Screenshots : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = qEnvironmentVariable("DRAVELLO_SCREENSHOT_DIR");
        if (m_folder.isEmpty()) m_folder = m_temp.path();
        QDir().mkpath(m_folder);
    }

    void save(QWidget& widget, const QString& name) {
        widget.show();
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        const QString path = m_folder + u'/' + name + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_EQ(QImage(path).size(), widget.size());
    }

    QTemporaryDir m_temp;
    QString m_folder;
    FakePresenter m_presenter;
    FakeShell m_shell;
};

TEST_F(Screenshots, MainWindowEmptyAndWithRows) {
    CDravelloDlg window(m_presenter, m_shell);
    save(window, QStringLiteral("main-empty"));
    for (const char* path : {"/home/user/文档/年度报告.docx", "/home/user/文档/会议纪要.doc",
                             "/home/user/docs/report.docx", "/home/user/docs/plan.final.doc"})
        window.AddDocumentPath(QString::fromUtf8(path));
    save(window, QStringLiteral("main-rows"));
}

// The clear-list question as the running program asks it: Qt's own buttons follow the locale
// the screenshots are taken under.
TEST_F(Screenshots, ClearListQuestion) {
    MessageBoxPresenter presenter;
    CDravelloDlg window(presenter, m_shell);
    window.AddDocumentPath(QStringLiteral("/home/user/文档/年度报告.docx"));
    window.show();
    bool saved = false;
    WhenABoxOpens([&](QMessageBox& box) {
        save(box, QStringLiteral("clear-list-question"));
        saved = true;
    });
    window.findChild<QPushButton*>(QStringLiteral("clearListButton"))->click();
    EXPECT_TRUE(saved);
}

TEST_F(Screenshots, AboutBox) {
    CAboutDlg about(m_shell);
    save(about, QStringLiteral("about"));
}

}  // namespace
