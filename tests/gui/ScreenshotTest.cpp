// Writes screenshots of the windows into DRAVELLO_SCREENSHOT_DIR (scripts/screenshot sets
// it; otherwise a temporary folder) and checks that each holds the window's painting.

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "ui/CAboutDlg.h"
#include "ui/CDravelloDlg.h"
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

TEST_F(Screenshots, AboutBox) {
    CAboutDlg about(m_shell);
    save(about, QStringLiteral("about"));
}

}  // namespace
