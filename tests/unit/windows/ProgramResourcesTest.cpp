// Both Windows programs carry the same manifest settings and a version block of the project's
// one version: the command line refused paths beyond 260 characters without them.
#include <gtest/gtest.h>

#include <windows.h>

#include <QByteArray>
#include <QDir>
#include <QStringList>

#include "TestSupport.h"

namespace {

// Reads the manifest and the version block out of each built program without running it, and
// compares them with the project's version. ResourcesOf fills one Resources value from two
// sources, the mapped module and the version functions. A part that cannot be read stays empty, so
// its absence shows as a failed comparison.
struct Resources {
    QByteArray manifest;
    QStringList fixedVersion;  // FILEVERSION and PRODUCTVERSION, as "1.0.0.1"
    QString productVersion;    // the StringFileInfo's
};

QString VersionText(DWORD high, DWORD low) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(high))
        .arg(LOWORD(high))
        .arg(HIWORD(low))
        .arg(LOWORD(low));
}

Resources ResourcesOf(const QString& program) {
    Resources found;
    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    // Mapped as data, so none of the program's code runs.
    if (const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        // The bytes are copied, since LockResource's pointer is valid only until FreeLibrary.
        if (const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST))
            found.manifest =
                QByteArray(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                           int(SizeofResource(module, resource)));
        FreeLibrary(module);
    }
    DWORD ignored = 0;
    // The size is 0 without a version block; the function then returns with the manifest alone.
    QByteArray block(int(GetFileVersionInfoSizeW(path.c_str(), &ignored)), '\0');
    if (block.isEmpty() || !GetFileVersionInfoW(path.c_str(), 0, DWORD(block.size()), block.data()))
        return found;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        found.fixedVersion = {VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                              VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS)};
    wchar_t* text = nullptr;
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\080404B0\\ProductVersion",
                       reinterpret_cast<void**>(&text), &length) &&
        length > 0)
        found.productVersion = QString::fromWCharArray(text, int(length) - 1);
    return found;
}

TEST(ProgramResources, BothProgramsHaveTheManifestAndTheVersionBlock) {
    // Needs all four parts, as VersionText writes them.
    const QString version = QStringLiteral(DRAVELLO_VERSION);
    for (const char* program : {"Dravello.exe", "dravello-cli.exe"}) {
        SCOPED_TRACE(program);
        const Resources found =
            ResourcesOf(dravello::test::ProgramPath(QString::fromLatin1(program)));
        for (const char* setting :
             {"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
              "true</longPathAware>",
              "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
              "UTF-8</activeCodePage>",
              "<requestedExecutionLevel level=\"asInvoker\""})
            EXPECT_TRUE(found.manifest.contains(setting)) << setting;
        EXPECT_EQ(found.fixedVersion, QStringList({version, version}));
        EXPECT_EQ(found.productVersion, version);
    }
}

}  // namespace
