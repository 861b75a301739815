// Paths in Windows' own form: the window shows "C:\资料\a.doc" where the program keeps
// "C:/资料/a.doc", and a file reached two ways (the file dialog, the shell's WM_DROPFILES) is
// one row, whatever the length of its name.
#include <windows.h>
// (after windows.h, which they need)
#include <shellapi.h>
#include <shlobj.h>

#include <QLineEdit>
#include <cstring>

#include "../GuiTestSupport.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Sends `window` the shell's WM_DROPFILES with `names` (wide, as Explorer sends them); the
// window frees the drop.
void ShellDrop(QWidget& window, const QStringList& names) {
    std::wstring list;
    for (const QString& name : names) list += name.toStdWString() + L'\0';
    list += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(memory), 0);
}

class WindowsPaths : public WindowTest {
  protected:
    QStringList rowTexts() {
        QStringList texts;
        for (int row = 0; row < list()->rowCount(); ++row) texts << list()->item(row, 0)->text();
        return texts;
    }
};

TEST_F(WindowsPaths, OneFileFromTheDialogAndTheShellIsOneRowShownInWindowsForm) {
    shell.filesToPick = {QStringLiteral("C:/资料/季度 报告/a.doc")};
    click("addFilesButton");
    // The same file dropped from Explorer, named in another case; and one whose name is
    // longer than MAX_PATH.
    const QString longName =
        QStringLiteral("C:\\") + QString(140, u'长') + u'\\' + QString(150, u'x') + ".docx";
    ASSERT_GT(longName.size(), MAX_PATH);
    ShellDrop(window, {QStringLiteral("c:\\资料\\季度 报告\\A.DOC"), longName});

    EXPECT_EQ(window.listedPaths(), QStringList({QDir::fromNativeSeparators(longName),
                                                 QStringLiteral("C:/资料/季度 报告/a.doc")}));
    EXPECT_EQ(rowTexts(), QStringList({longName, QStringLiteral("C:\\资料\\季度 报告\\a.doc")}));
}

TEST_F(WindowsPaths, TheOutputBoxShowsWindowsFormAndTheRunGetsTheFolder) {
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("outputDirBox"));
    EXPECT_EQ(box->text(), QDir::toNativeSeparators(QDir::currentPath()));
    shell.folderToPick = QStringLiteral("D:/图片/输出");
    click("changeDirButton");
    EXPECT_EQ(box->text(), QStringLiteral("D:\\图片\\输出"));
    click("openDirButton");
    EXPECT_EQ(shell.opened, QStringList{"D:/图片/输出"});
}

}  // namespace
