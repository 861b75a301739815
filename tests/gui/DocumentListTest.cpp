// The document list: the add routes with their duplicate rule, removing and clearing rows,
// and the output directory buttons.

#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include "GuiTestSupport.h"
#include "list/ListRules.h"
#include "ui/CDravelloDlg.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Drives CDravelloDlg through its buttons and drop events, with a fake shell that answers the
// pickers and a fake presenter that answers the confirmations. A test sets up the answers, clicks,
// and then compares the listed paths, top row first, with the questions and messages the fakes
// recorded. New rows go in at the top, so expected lists read in reverse order of adding. The
// records grow with each click, so a test either clears them or counts the earlier entries too.
// The DropRule test needs no window and checks the name rule by itself.
class DocumentList : public WindowTest {
  protected:
    void drop(const QStringList& urls) {
        // The events do not take ownership of the mime data, so it has to live through both
        // sendEvent calls and is deleted here afterwards. sendEvent returns when the window has
        // handled the event, which also lets the events live on the stack.
        auto* mime = new QMimeData;
        QList<QUrl> list;
        for (const QString& url : urls) list << QUrl(url);
        mime->setUrls(list);
        const QPoint at(200, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a drop to a widget after a drag has entered it, so the window sees the same
        // order here as in a real drag.
        QApplication::sendEvent(&window, &enter);
        QDropEvent dropEvent(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropEvent);
        delete mime;
    }
};

TEST(DropRule, AcceptsNamesEndingInDocOrDocxInAnyCase) {
    // The rule looks at the last letters and asks for no dot, so "mydoc" and even "doc" pass,
    // while "report.docm" ends in neither form and fails.
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"/x/report.doc", true},   {"/x/report.docx", true},  {"/x/REPORT.DOC", true},
        {"/x/notes.txt", false},   {"/x/report.docm", false}, {"/x/mydoc", true},
        {"/x/old.doc", true},      {"/x/report.Docx", true},  {"doc", true},
        {"/x/REPORT.DOCM", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDroppableDocumentName(QString::fromUtf8(c.name)), c.accepted) << c.name;
}

TEST_F(DocumentList, DroppedNamesAreFilteredAndEachBecomesTheTopRow) {
    QTemporaryDir folder;
    // A folder whose name fits is listed like a file, and the slash at the end of its URL is gone
    // from the listed path.
    QDir(folder.path()).mkdir(QStringLiteral("old.doc"));
    // Of nine URLs five become rows: the text file, the .docm, the web address and the second
    // report.doc drop out.
    drop({"file:///x/report.doc", "file:///x/MINUTES.DOC", "file:///x/notes.txt",
          "file:///x/report.docm", "file:///x/mydoc", "https://example.com/web.doc",
          QUrl::fromLocalFile(folder.path() + QStringLiteral("/old.doc/")).toString(),
          "file:///x/report.docx", "file:///x/report.doc"});
    // report.doc stays at the bottom, so a repeated name neither adds a row nor moves the old one
    // up.
    EXPECT_EQ(window.listedPaths(), QStringList({"/x/report.docx", folder.path() + "/old.doc",
                                                 "/x/mydoc", "/x/MINUTES.DOC", "/x/report.doc"}));
    EXPECT_EQ(statuses(), QStringList(5, QStringLiteral("待处理")));
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(DocumentList, FileDialogAddsInReverseOrderAboveExistingRowsWithoutDuplicates) {
    window.AddDocumentPath(QStringLiteral("/d/existing.doc"));
    // The picked files go in one by one at the top, so the last new one, sheet.xlsx, ends up
    // first. It is listed although the dialog's filter does not name its type, and existing.doc
    // keeps its place.
    shell.filesToPick = {"/d/a.doc", "/d/b.docx", "/d/sheet.xlsx", "/d/existing.doc"};
    click("addFilesButton");
    EXPECT_EQ(shell.asked, QStringList{"files: File(*.doc;*.docx;)"});
    EXPECT_EQ(window.listedPaths(),
              QStringList({"/d/sheet.xlsx", "/d/b.docx", "/d/a.doc", "/d/existing.doc"}));

    // The same file again adds nothing (what counts as the same: the platform's ListRules
    // tests).
    shell.filesToPick = {"/d/a.doc"};
    click("addFilesButton");
    EXPECT_EQ(window.listedPaths().size(), 4);

    shell.filesToPick.clear();  // cancelled
    click("addFilesButton");
    EXPECT_EQ(window.listedPaths().size(), 4);
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(DocumentList, FolderRouteAddsTheFolderOldestOnTop) {
    QTemporaryDir folder;
    // Sets the modification times explicitly, as files written in quick succession could have
    // times too close to sort by. It uses EXPECT because ASSERT needs a function that returns
    // void, and this one returns the path.
    const auto write = [&](const QString& name, const QDateTime& time) {
        QFile file(folder.path() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        return folder.path() + u'/' + name;
    };
    const QString older = write("a.doc", QDateTime(QDate(2016, 7, 20), QTime(10, 0)));
    const QString newer = write("b.docx", QDateTime(QDate(2016, 7, 21), QTime(9, 0)));
    // The newest file of the three, and the one whose type keeps it out of the list.
    write("c.txt", QDateTime(QDate(2016, 7, 22), QTime(9, 0)));
    window.AddDocumentPath(QStringLiteral("/d/existing.doc"));

    shell.folderToPick.clear();  // cancelled: nothing scanned, nothing shown
    click("addFolderButton");
    EXPECT_EQ(window.listedPaths(), QStringList{"/d/existing.doc"});

    shell.folderToPick = folder.path();
    click("addFolderButton");
    click("addFolderButton");  // a second time finds only listed paths
    // Three questions: the cancelled one and the two that picked the folder.
    EXPECT_EQ(shell.asked, QStringList(3, QStringLiteral("folder: 请选择路径: ")));
    EXPECT_EQ(window.listedPaths(), QStringList({older, newer, "/d/existing.doc"}));
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(DocumentList, RemoveTakesOnlyTheTopmostSelectedRowAfterConfirmation) {
    // The rows are /c, /b, /a from the top. The confirmed case selects row 2 and then row 1, and
    // /b in row 1 goes: position decides, not the order of selecting.
    const struct {
        const char* name;
        QList<int> selectedRows;
        std::deque<bool> answers;
        QStringList shown;
        QStringList remaining;
    } cases[] = {
        {"no selection", {}, {}, {"请选择一项"}, {"/c", "/b", "/a"}},
        {"cancelled", {1, 2}, {false}, {"确定移除吗 [OK/Cancel]"}, {"/c", "/b", "/a"}},
        {"confirmed", {2, 1}, {true}, {"确定移除吗 [OK/Cancel]", "移除成功"}, {"/c", "/a"}},
    };
    for (const auto& c : cases) {
        // These hide the fixture's members of the same names, so each case starts with its own
        // window, list and records.
        FakePresenter presenter;
        FakeShell shell;
        CDravelloDlg window(presenter, shell);
        for (const char* path : {"/a", "/b", "/c"}) window.AddDocumentPath(path);
        auto* list = window.findChild<QTableWidget*>(QStringLiteral("documentList"));
        for (int row : c.selectedRows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        presenter.answers = c.answers;
        window.findChild<QPushButton*>(QStringLiteral("removeFileButton"))->click();
        EXPECT_EQ(presenter.shown, c.shown) << c.name;
        EXPECT_EQ(window.listedPaths(), c.remaining) << c.name;
    }
}

TEST_F(DocumentList, ClearAsksUnlessTheListIsEmpty) {
    click("clearListButton");
    // An empty list gives a notice and no question, so no answer is prepared for it.
    EXPECT_EQ(presenter.shown, QStringList{"无可清理文件"});

    window.AddDocumentPath(QStringLiteral("/a"));
    window.AddDocumentPath(QStringLiteral("/b"));
    // Drops the notice from the first click, so that the next comparison sees just the question.
    presenter.shown.clear();
    presenter.answers = {false};
    click("clearListButton");
    EXPECT_EQ(presenter.shown, QStringList{"确定清空列表吗 [OK/Cancel]"});
    EXPECT_EQ(window.listedPaths().size(), 2);

    presenter.shown.clear();
    presenter.answers = {true};
    click("clearListButton");
    EXPECT_EQ(presenter.shown, QStringList({"确定清空列表吗 [OK/Cancel]", "清空列表成功"}));
    EXPECT_TRUE(window.listedPaths().isEmpty());
}

TEST_F(DocumentList, OutputDirectoryChangesOnlyByThePickerAndOpensUnchanged) {
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("outputDirBox"));
    // The initial folder is not fixed by this test, so cancelling is checked against whatever the
    // box showed at the start.
    const QString start = box->text();
    shell.folderToPick.clear();
    click("changeDirButton");
    EXPECT_EQ(box->text(), start);

    shell.folderToPick = QStringLiteral("/srv/图片 输出");
    click("changeDirButton");
    // The box shows the platform's separators, while the shell is later asked to open the path
    // with forward slashes, as it was picked.
    EXPECT_EQ(box->text(), QDir::toNativeSeparators(QStringLiteral("/srv/图片 输出")));
    EXPECT_EQ(shell.asked, QStringList(2, QStringLiteral("folder: 请选择一个文件夹")));

    click("openDirButton");
    EXPECT_EQ(shell.opened, QStringList{"/srv/图片 输出"});
    EXPECT_TRUE(presenter.shown.isEmpty());
}

}  // namespace
