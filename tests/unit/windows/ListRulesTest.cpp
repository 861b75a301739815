// The duplicate rule on Windows: one file reached two ways (the file dialog's "C:/...", a
// drop's "C:\...", a name typed in another case) is one row, as the system opens one file.
#include <gtest/gtest.h>

#include "list/ListRules.h"

using namespace dravello;

namespace {

TEST(DuplicateRule, PathsAreComparedAsTheFileSystemComparesThem) {
    const QStringList listed{QStringLiteral("C:/d/a.doc"), QStringLiteral("C:/资料/报告.docx"),
                             QStringLiteral("//server/share/Ä.doc")};
    const struct {
        const char* path;
        bool listed;
    } cases[] = {
        {"C:/d/a.doc", true},
        {"C:\\d\\a.doc", true},            // the shell's separators
        {"c:\\D\\A.DOC", true},            // any case
        {"C:/d//a.doc", true},             // repeated separators
        {"C:\\d\\.\\x\\..\\a.doc", true},  // steps the system resolves in the name
        {"C:\\资料\\报告.DOCX", true},
        {"\\\\server\\share\\ä.doc", true},  // case beyond ASCII, by the system's table
        {"C:/d/a.docx", false},
        {"D:/d/a.doc", false},
        {"C:/d/b.doc", false},
        {"//server/other/Ä.doc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathListed(listed, QString::fromUtf8(c.path)), c.listed) << c.path;
}

}  // namespace
