// The main window: initial state and texts, painting, the exit question, the about box.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "Platform.h"
#include "run/InterruptNotifier.h"
#include "ui/CAboutDlg.h"
#include "ui/CDravelloDlg.h"
#include "ui/MainBackground.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/Resources.h"
#include "ui/SystemDesktopShell.h"
#include "ui/UiTexts.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Compares a main window with fixed expectations for its captions, geometry, pixels, tab order,
// keys and dialogs. A fixture test gets a fresh window wired to a fake presenter and a fake shell:
// it scripts the answers first, drives the window by clicks or keys, then reads what the fakes
// recorded. Where a window must close several times, the test builds a new one per case instead of
// using the fixture's. The termination test does without the fakes, because it needs real boxes
// that wait in their own event loops.
class MainWindow : public ::testing::Test {
  protected:
    // Looks the child up by type and object name, so a widget of another class counts as missing.
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value; the name is logged before a caller uses the null pointer.
    template <typename T = QWidget>
    T* control(const char* name) {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Both fakes stand before the window because members are constructed in declaration order and
    // destroyed in reverse: the window is given them ready-made and is gone before they are.
    FakePresenter presenter;
    FakeShell shell;
    CDravelloDlg window{presenter, shell};
};

// Push buttons and radio buttons both match QAbstractButton. For a combo box the text is the
// selected entry, so the caption table also checks the preselected format and suite. Any other
// widget gives an empty string, which matches no caption in the table.
QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentText();
    return {};
}

TEST_F(MainWindow, StartsWithTheTextsAndSettingsOfAFreshStart) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"addFilesButton", "添加文件"},
        {"addFolderButton", "添加目录"},
        {"removeFileButton", "移除文件"},
        {"clearListButton", "清空列表"},
        {"startButton", "开始转换"},
        {"aboutUsButton", "关于我们"},
        {"changeDirButton", "修改目录"},
        {"openDirButton", "打开目录"},
        {"websiteButton", "访问官网"},
        {"imageSizeLabel", "图片尺寸:"},
        {"imageFormatLabel", "图片格式:"},
        {"outputDirLabel", "输出目录:"},
        {"suiteLabel", "版本选择："},
        {"largeButton", "大"},
        {"mediumButton", "中"},
        {"smallButton", "小"},
        {"formatBox", "JPG"},
        {"suiteBox", "MS Office"},
    };
    for (const auto& c : cases) {
        QWidget* widget = control(c.name);
        EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text)) << c.name;
        // A label shows its whole text, the full-width colon of "版本选择：" included.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Measured with the label's own font, so the check follows whatever face the window
            // really uses on this machine.
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()))
                << c.name;
        }
    }

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dravello V8.5    <支持Word文档批量转图片>"));
    EXPECT_EQ(window.size(), QSize(640, 600));
    // Equal limits mean that the user cannot resize the window; the pixel positions in the
    // painting test rely on 640 x 600.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // A normal top-level window (a dialog-type window gets no minimise button from most
    // window managers), with a minimise button and no maximise button.
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_TRUE(control<QRadioButton>("mediumButton")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("largeButton")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("smallButton")->isChecked());
    const auto items = [](QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(control<QComboBox>("formatBox")), QStringList({"BMP", "JPG", "PNG"}));
    EXPECT_EQ(items(control<QComboBox>("suiteBox")), QStringList({"MS Office", "WPS"}));
    // A fresh start writes to the working directory of the process, shown with the platform's own
    // separators.
    EXPECT_EQ(control<QLineEdit>("outputDirBox")->text(),
              QDir::toNativeSeparators(QDir::currentPath()));
    EXPECT_TRUE(control<QLineEdit>("outputDirBox")->isReadOnly());

    auto* list = control<QTableWidget>("documentList");
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("文件路径"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("转换状态"));
    window.show();  // the list's client area is laid out when it is shown
    // Multiplying before dividing keeps the integer arithmetic exact to the pixel: a width of 619
    // gives 526 and 92. The rounding may leave a pixel unused, so the two columns need not add up
    // to the full width.
    const int clientWidth = list->viewport()->width();
    EXPECT_EQ(list->columnWidth(0), clientWidth * 85 / 100);
    EXPECT_EQ(list->columnWidth(1), clientWidth * 15 / 100);
    EXPECT_TRUE(list->showGrid());
    EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MainWindow, TabOrderIsControlOrderAndFocusStartsOnAddFiles) {
    window.show();
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // cannot go on without activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), control("addFilesButton"));

    const QStringList expected = {
        "addFilesButton", "documentList",    "removeFileButton", "clearListButton", "startButton",
        "aboutUsButton",  "changeDirButton", "outputDirBox",     "openDirButton",   "websiteButton",
        "formatBox",      "suiteBox",        "addFolderButton"};
    QStringList order;
    QWidget* widget = control("addFilesButton");
    // The focus chain is a ring, so the walk ends when it is back at its start; a do loop is
    // needed because it also begins there. Only direct children that accept Tab are kept, which
    // leaves out the inner widgets of the table and of other composite controls.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() == &window)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != control("addFilesButton"));
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindow, PaintsTheBandTextsAndLogoAtTheirPlaces) {
    window.show();
    const QImage grab = window.grab().toImage();
    // qRgb sets the alpha byte to 0xFF while PixelAt clears it, so expected colours need the same
    // mask: 0xFF191970 becomes 0x191970.
    const QRgb band = qRgb(25, 25, 112) & 0xFFFFFF;
    const QRgb grey = qRgb(240, 240, 240) & 0xFFFFFF;
    // The band is 16 % of 600 = 96 pixels high.
    EXPECT_EQ(PixelAt(grab, 2, 0), band);
    // Row 95 is the last of the band and row 96 the first below it, so a band one pixel too high
    // or too low fails one of these two checks.
    EXPECT_EQ(PixelAt(grab, 2, 95), band);
    EXPECT_EQ(PixelAt(grab, 2, 96), grey);
    EXPECT_EQ(PixelAt(grab, 639, 95), band);

    // The logo unscaled at (80 % of 640, 1 % of 600) = (512, 6).
    const QImage logo = LogoImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(logo.size(), QSize(64, 64));
    // QImage treats images of different formats as unequal, hence the conversion of both sides to
    // RGB32.
    EXPECT_EQ(grab.copy(512, 6, 64, 64).convertToFormat(QImage::Format_RGB32), logo);

    // Text colours in the areas where each line starts.
    const auto hasColour = [&](QRect area, QRgb colour) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (PixelAt(grab, x, y) == colour) return true;
        return false;
    };
    const QRgb white = 0xFFFFFF;
    const QRgb darkRed = qRgb(150, 0, 0) & 0xFFFFFF;
    EXPECT_TRUE(hasColour(QRect(32, 36, 40, 20), white));      // bannerText at (32, 36)
    EXPECT_TRUE(hasColour(QRect(512, 72, 40, 20), white));     // makerName at (512, 72)
    EXPECT_TRUE(hasColour(QRect(12, 96, 40, 18), darkRed));    // dropHint at (12, 96)
    EXPECT_TRUE(hasColour(QRect(300, 576, 40, 18), darkRed));  // promoText at (300, 576)
    // Covers columns 0 to 30 only, just short of the banner's start at 32.
    EXPECT_FALSE(hasColour(QRect(0, 36, 31, 20), white));      // nothing left of the banner
}

// In the face the window uses (Windows' and Wine's faces are wider than most): the painted
// lines are whole and under no control, no control covers another (but the settings group,
// which frames its own), the radio buttons and the output box fit their texts.
TEST_F(MainWindow, EveryTextFitsInTheFaceUsed) {
    window.show();
    std::vector<QRect> controls;
    // Direct children only: a nested widget lies within its parent and would be reported as an
    // overlap. Their geometry is in window coordinates, the same as the painted lines.
    QList<QWidget*> children = window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    children.removeOne(control("settingsGroup"));
    for (QWidget* child : children) controls.push_back(child->geometry());

    const std::vector<QRect> lines =
        PaintedLineRects(window.size(), TheUiTexts().fontFace, controls);
    // The count must hold first, as an empty result would let the loop below pass without checking
    // anything.
    ASSERT_EQ(lines.size(), 4u);
    for (const QRect& line : lines) {
        EXPECT_TRUE(window.rect().contains(line)) << line.x() << "," << line.y();
        for (QWidget* child : children)
            EXPECT_FALSE(child->geometry().intersects(line))
                << line.x() << "," << line.y() << " under " << child->objectName().toStdString();
    }
    // Each pair is visited in both orders, so one overlap is reported twice, once from either
    // side.
    for (QWidget* a : children)
        for (QWidget* b : children)
            if (a != b && a->geometry().intersects(b->geometry()))
                ADD_FAILURE() << a->objectName().toStdString() << " covers "
                              << b->objectName().toStdString();

    for (const char* name : {"largeButton", "mediumButton", "smallButton"})
        EXPECT_GE(control(name)->width(), control(name)->sizeHint().width()) << name;
    auto* box = control<QLineEdit>("outputDirBox");
    EXPECT_GE(box->height(), box->sizeHint().height());
    // A long path can be wider than the box, so the tooltip has to carry the same text.
    EXPECT_EQ(box->toolTip(), box->text());
}

TEST_F(MainWindow, ExitQuestionGuardsEscCloseAndEnterOnControlsWithoutEnter) {
    const struct {
        const char* route;
        bool answer;
    } cases[] = {{"esc", false},
                 {"esc", true},
                 {"close", false},
                 {"close", true},
                 {"enter-list", false},
                 {"enter-list", true},
                 {"enter-outputdir", true},
                 {"enter-formatbox", true}};
    // Each case has its own fakes and window, hiding the fixture's: a Yes closes the window, and
    // the recorded boxes would otherwise pile up from case to case.
    for (const auto& c : cases) {
        FakePresenter presenter;
        FakeShell shell;
        CDravelloDlg window(presenter, shell);
        window.show();
        // Exactly one answer is supplied, so a second question would find the script empty and
        // fail inside FakePresenter.
        presenter.answers = {c.answer};
        const QString route = QString::fromLatin1(c.route);
        if (route == "esc") QTest::keyClick(&window, Qt::Key_Escape);
        if (route == "close") window.close();
        if (route.startsWith("enter-")) {
            const char* target = route == "enter-list"        ? "documentList"
                                 : route == "enter-outputdir" ? "outputDirBox"
                                                              : "formatBox";
            // The key is sent straight to the control, so the result does not depend on which
            // widget has the focus.
            QTest::keyClick(window.findChild<QWidget*>(QString::fromLatin1(target)),
                            Qt::Key_Return);
        }
        EXPECT_EQ(presenter.shown, QStringList{"您确定要退出吗 ? [Yes/No]"}) << c.route;
        EXPECT_EQ(window.isVisible(), !c.answer) << c.route;
        // Rejected is also a QDialog's result before it has finished, so it holds for both
        // answers; what this rules out is an exit that counts as accepted.
        EXPECT_EQ(window.result(), QDialog::Rejected) << c.route;
    }
}

TEST(Termination, ClosesTheBoxOpenOverTheWindowAndEndsIt) {
    if (!test::CanSendSignals()) GTEST_SKIP() << "no console here for its events";
    // The program's own boxes and dialogs, each waiting for the user in an event loop of its
    // own (the about box is modal to the window only, without one).
    const struct {
        const char* box;
        std::function<void(CDravelloDlg&)> open;
    } cases[] = {
        {"exit question", [](CDravelloDlg& window) { window.close(); }},
        {"about box",
         [](CDravelloDlg& window) {
             window.findChild<QPushButton*>(QStringLiteral("aboutUsButton"))->click();
         }},
        {"file dialog",
         [](CDravelloDlg& window) {
             window.findChild<QPushButton*>(QStringLiteral("addFilesButton"))->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        MessageBoxPresenter presenter;
        SystemDesktopShell shell;
        CDravelloDlg window(presenter, shell);
        // Declared after the window, so it is destroyed first and its handler, which refers to the
        // window, cannot outlive it.
        InterruptNotifier interrupt;  // wired as the program wires it
        interrupt.whenInterrupted(&window, [&window](int) { window.CloseWithoutQuestion(); });
        window.show();
        // Has to exist before the box opens: the exit question and the file dialog block the call
        // below in their own loops, and only this object's timer, firing inside them, can send the
        // signal.
        TerminationWhileABoxIsOpen hangUp(test::HangUpSignal());

        c.open(window);

        // Longer than the 10 s after which the helper rejects a box left open, so a box that
        // ignores the signal shows up in boxLeftOpen rather than as a hang.
        EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, 20000));
        // False here would mean that no modal box ever appeared, and the other checks would prove
        // nothing.
        EXPECT_TRUE(hangUp.sent());
        EXPECT_FALSE(hangUp.boxLeftOpen());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (const QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    }
}

TEST_F(MainWindow, EnterOnAFocusedButtonClicksIt) {
    window.show();
    QTest::keyClick(control("addFilesButton"), Qt::Key_Return);
    // A single entry shows that one key press made one click. The fake returns no files, so
    // nothing is added to the list.
    EXPECT_EQ(shell.asked, QStringList{"files: File(*.doc;*.docx;)"});
    // The same key must not travel on to the window and raise the exit question.
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindow, AboutBoxOpensFromTheButtonAndTheWindowMenuEntry) {
    window.show();
    const test::AboutMenuEntry menuEntry = test::FindAboutMenuEntry(window);
    ASSERT_EQ(menuEntry.text, QStringLiteral("关于 Dravello(&A)..."));

    const std::function<void()> routes[] = {
        [&] { control<QPushButton>("aboutUsButton")->click(); },
        menuEntry.choose,
    };
    for (const auto& open : routes) {
        // The menu entry may come without a function to choose it; its text has been checked
        // above, and only the button route is then run.
        if (!open) continue;
        // Both routes share one shell, so the addresses recorded by the first must go before the
        // second is compared.
        shell.opened.clear();
        open();
        auto* about = window.findChild<CAboutDlg*>();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->isVisible());
        EXPECT_NE(about->windowModality(), Qt::NonModal);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("关于 Dravello"));
        EXPECT_EQ(about->size(), QSize(352, 206));  // 235 x 136 dialog units

        auto* website = about->findChild<QPushButton*>(QStringLiteral("aboutWebsiteButton"));
        auto* shop = about->findChild<QPushButton*>(QStringLiteral("aboutShopButton"));
        EXPECT_EQ(website->text(), QStringLiteral("访问官网"));
        EXPECT_EQ(shop->text(), QStringLiteral("访问官方淘宝店"));
        // Asks the dialog for its own focus child, which is known even when the window system has
        // not activated it.
        EXPECT_EQ(about->focusWidget(), website);
        website->click();
        shop->click();
        EXPECT_EQ(shell.opened, QStringList({TheUiTexts().websiteUrl, TheUiTexts().shopUrl}));

        QTest::keyClick(about, Qt::Key_Escape);
        // Deferred deletions wait for an event loop that the test is not running, so they are
        // delivered by hand. Otherwise the closed box would still be a child of the window, both
        // here and for the next route.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<CAboutDlg*>(), nullptr);
        // Escape must end with the about box; reaching the main window, it would have raised the
        // exit question.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(presenter.shown.isEmpty());
    }
}

TEST_F(MainWindow, WebsiteButtonsOpenTheSameAddressAndTheAboutTextHasItsLines) {
    control<QPushButton>("websiteButton")->click();
    EXPECT_EQ(shell.opened, QStringList{TheUiTexts().websiteUrl});

    const UiTexts& texts = TheUiTexts();
    EXPECT_TRUE(texts.websiteUrl.startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(texts.shopUrl.startsWith(QStringLiteral("https://")));
    const QStringList lines = texts.aboutText.split(QStringLiteral("\r\n"));
    // Guards the indexing below, which goes up to lines[7].
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Dravello"));
    EXPECT_EQ(lines[1], QStringLiteral("版本：V8.5"));
    // The text shows the address without its scheme. remove() changes the string in place, so it
    // works on a copy of the constant text.
    EXPECT_EQ(lines[3], QStringLiteral("官网：") + QString(texts.websiteUrl).remove("http://"));
    EXPECT_EQ(lines[4], QStringLiteral("Tessaly出品"));
    EXPECT_EQ(lines[5], QStringLiteral("官方正版，安全放心"));
    EXPECT_EQ(lines[7], QStringLiteral("Office须2007版本及以上或WPS"));
}

}  // namespace
