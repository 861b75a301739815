// The windows of their own that the main window opens (a row's tooltip, a message box, a file
// dialog) set their text in the window's Chinese face, and Qt's standard buttons speak the
// user's language, which turns no window right-to-left. tests/CMakeLists.txt runs these tests
// once more on a Chinese desktop.

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QToolTip>
#include <QTranslator>

#include "GuiTestSupport.h"
#include "app/QtTranslations.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/UiTexts.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// The window with the running program's message boxes, and one row for the clear-list
// question to ask about.
class SystemBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        window.AddDocumentPath(QStringLiteral("/home/user/文档/年度报告.docx"));
        window.show();
    }

    // Clicks the clear-list button and hands its question box to `inspect`; the box is then
    // cancelled, so the row stays.
    void inspectClearListQuestion(const std::function<void(QMessageBox&)>& inspect) {
        bool opened = false;
        WhenABoxOpens([&](QMessageBox& box) {
            opened = true;
            EXPECT_EQ(box.text(), TheUiTexts().confirmClearMessage);
            inspect(box);
        });
        window.findChild<QPushButton*>(QStringLiteral("clearListButton"))->click();
        EXPECT_TRUE(opened);
        EXPECT_EQ(window.findChild<QTableWidget*>(QStringLiteral("documentList"))->rowCount(), 1);
    }

    MessageBoxPresenter presenter;
    FakeShell shell;
    CDravelloDlg window{presenter, shell};
};

TEST_F(SystemBoxes, TooltipMessageBoxAndFileDialogUseTheWindowsChineseFace) {
    const QString face = QFontInfo(window.font()).family();
    ASSERT_EQ(face, TheUiTexts().fontFace) << "the chosen face is not the one drawn";
    // Of a family with one variant per region (fonts-noto-cjk), the Simplified Chinese one.
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
        EXPECT_EQ(face, QStringLiteral("Noto Sans CJK SC"));
    }

    QToolTip::showText(window.mapToGlobal(QPoint(10, 10)),
                       QStringLiteral("文档已损坏或格式无法识别，无法读取"), &window);
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    ASSERT_TRUE(tip);
    EXPECT_EQ(QFontInfo(tip->font()).family(), face) << "tooltip";
    QToolTip::hideText();

    inspectClearListQuestion([&](QMessageBox& box) {
        const auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(text);
        EXPECT_EQ(QFontInfo(text->font()).family(), face) << "message box text";
        for (QAbstractButton* button : box.buttons())
            EXPECT_EQ(QFontInfo(button->font()).family(), face) << button->text().toStdString();
    });

    QFileDialog dialog(&window);
    EXPECT_EQ(QFontInfo(dialog.font()).family(), face) << "file dialog";
}

TEST_F(SystemBoxes, QuestionButtonsReadChineseUnderAChineseLocale) {
    // Qt's translations follow the user's languages: LANGUAGE's list, else the locale's.
    const QString language = QLocale().uiLanguages().value(0);
    if (!language.startsWith(QStringLiteral("zh")))
        GTEST_SKIP() << "the user's language is " << language.toStdString()
                     << ", not Chinese (LC_ALL=" << qgetenv("LC_ALL").toStdString()
                     << ", LANGUAGE=" << qgetenv("LANGUAGE").toStdString()
                     << "); its copy gui.zh_CN.* runs on a Chinese desktop";
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(translations + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations are not installed in " << translations.toStdString()
                     << " (qt6-translations-l10n)";
    inspectClearListQuestion([](QMessageBox& box) {
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    });
}

// Qt's translation of a right-to-left language (Hebrew here) sets the application's layout
// right-to-left, which would mirror every window.
TEST_F(SystemBoxes, WindowsStayLeftToRightWithARightToLeftTranslation) {
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(translations + QStringLiteral("/qtbase_he.qm")))
        GTEST_SKIP() << "Qt's translations are not installed in " << translations.toStdString()
                     << " (qt6-translations-l10n)";
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Hebrew, QLocale::Israel));
    QTranslator* hebrew = InstallQtTranslations(*qGuiApp);
    QLocale::setDefault(previous);
    ASSERT_TRUE(hebrew);
    ASSERT_EQ(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"),
              QStringLiteral("RTL"));
    QCoreApplication::processEvents();

    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
    inspectClearListQuestion(
        [](QMessageBox& box) { EXPECT_EQ(box.layoutDirection(), Qt::LeftToRight); });
    QCoreApplication::removeTranslator(hebrew);
    delete hebrew;
}

}  // namespace
