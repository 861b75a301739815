// The machine's passing trouble told from what the document itself is, by the system's error:
// the first fails the document with a reason a new try may mend, the second for good.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "office/JailPlacement.h"
#include "run/FailureReason.h"

using namespace dravello;

namespace {

TEST(MachineTrouble, TheSystemsErrorSaysWhoseTroubleItIs) {
    const struct {
        int code;
        FailureReason reason;
    } cases[] = {
        {ENOSPC, FailureReason::Machine},    {EDQUOT, FailureReason::Machine},
        {EROFS, FailureReason::Machine},     {EMFILE, FailureReason::Machine},
        {ENFILE, FailureReason::Machine},    {EIO, FailureReason::Machine},
        {ESTALE, FailureReason::Machine},    {ENOMEM, FailureReason::Machine},
        {EACCES, FailureReason::Unreadable}, {ENOENT, FailureReason::Unreadable},
        {ELOOP, FailureReason::Unreadable},  {ENAMETOOLONG, FailureReason::Unreadable},
        {0, FailureReason::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.code));
        const FailureReason reason = ReasonOfSystemError(c.code, FailureReason::Unreadable);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(IsFinalFailure(reason), c.reason == FailureReason::Unreadable);
    }
    EXPECT_EQ(FailureReasonKey(FailureReason::Machine), QStringLiteral("machine"));
}

// A document that cannot be shown in an engine's jail fails as the machine's trouble when the
// jail's folders cannot be made, and as unreadable when the document itself cannot be read.
TEST(MachineTrouble, ADocumentNotPlacedInTheJailSaysWhoseTroubleItIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath("in/a.docx"), blocked = dir.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("in")));
    for (const QString& path : {document, blocked})
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("root")));
    const struct {
        const char* name;
        QString root;
        QString document;
        FailureReason reason;
    } cases[] = {
        {"the jail's folder cannot be made", blocked + "/root", document, FailureReason::Machine},
        {"the document is gone", dir.filePath("root"), dir.filePath("in/gone.docx"),
         FailureReason::Unreadable},
    };
    // A jail that shows nothing but its root folder.
    const auto jailOn = [](const QString& root) {
        EngineJail::View view;
        view.root = root;
        return JailPlacement(view);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JailPlacement placement = jailOn(c.root);
        QString error;
        FailureReason reason = FailureReason::None;
        EXPECT_EQ(placement.show(c.document, &error, &reason), QString());
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(error.isEmpty());
    }
    JailPlacement placement = jailOn(dir.filePath("root"));
    QString error;
    FailureReason reason = FailureReason::None;
    EXPECT_EQ(placement.show(document, &error, &reason), document) << error.toStdString();
}

}  // namespace
