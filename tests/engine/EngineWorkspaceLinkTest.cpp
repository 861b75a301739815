// An engine can write its own workspace, and may plant links there: stand-ins for the warm
// engine and for the office's one-shot conversion put a link, a hard link or a FIFO in place
// of the PDF, or a link in place of the folder it is written to. The client never reads,
// moves or removes through them: the document fails as unreadable, and the files outside the
// workspace that the links lead to stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <ostream>

#include "TestSupport.h"
#include "office/HelperProcessEngine.h"

using namespace dravello;

namespace {

// Plants $PLANT at the PDF's path $1 in the output folder $2; $OUTSIDE is a folder outside the
// workspace that holds 1.pdf, the name of the first PDF the warm engine is asked for.
constexpr char kPlant[] = R"(plant() {
    case "$PLANT" in
        file-link) ln -s "$OUTSIDE/1.pdf" "$1" ;;
        folder-link) mv "$2" "$2.old" && ln -s "$OUTSIDE" "$2" ;;
        hard-link) ln "$OUTSIDE/1.pdf" "$1" ;;
        fifo) mkfifo "$1" ;;
    esac
}
)";

// The warm engine: loads everything (or, for the one-shot route, refuses it as unreadable),
// plants instead of exporting.
constexpr char kHelper[] = R"(echo 'DRAVELLO-OFFICE 2 READY'
while read -r command a b; do
    case "$command" in
        LOAD) if [ "$ROUTE" = one-shot ]; then echo 'ERROR unreadable refused'; else echo 'OK 1 text'; fi ;;
        EXPORT) pdf=${b#file://}; plant "$pdf" "${pdf%/*}"; echo OK ;;
        QUIT) echo OK; exit 0 ;;
        *) echo OK ;;
    esac
done
)";

// The office's command line: plants in its --outdir instead of converting.
constexpr char kOffice[] = R"(while [ $# -gt 1 ]; do
    [ "$1" = --outdir ] && out=$2
    shift
done
plant "$out/document.pdf" "$out"
)";

struct PlantCase {
    const char* route;  // "warm" or "one-shot"
    const char* plant;
};

void PrintTo(const PlantCase& c, std::ostream* out) {
    *out << c.route << ' ' << c.plant;
}

void WriteScript(const QString& path, const char* body) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n") + kPlant + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class WorkspaceLink : public ::testing::TestWithParam<PlantCase> {
  protected:
    void TearDown() override {
        for (const char* name : {"DRAVELLO_ENGINE_CONFINE", "ROUTE", "PLANT", "OUTSIDE"})
            qunsetenv(name);
    }
};

TEST_P(WorkspaceLink, FailsTheDocumentAsUnreadableAndLeavesTheOutsideAlone) {
    const PlantCase& c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString outside = work.filePath(QStringLiteral("outside"));
    const QString bait = outside + QStringLiteral("/1.pdf");
    ASSERT_TRUE(QDir().mkdir(outside));
    QFile baitFile(bait);
    ASSERT_TRUE(baitFile.open(QIODevice::WriteOnly));
    baitFile.write("%PDF-1.4 the user's own file\n");
    baitFile.close();
    const QMap<QString, QByteArray> before = test::FilesUnder(outside);
    WriteScript(work.filePath(QStringLiteral("helper")), kHelper);
    WriteScript(work.filePath(QStringLiteral("soffice")), kOffice);
    const QString document = work.filePath(QStringLiteral("a.docx"));
    ASSERT_TRUE(QFile(document).open(QIODevice::WriteOnly));

    // Unconfined, so that the stand-ins can plant every kind (a jailed engine cannot make a
    // hard link across the jail's mounts); the client's rules are the same either way.
    qputenv("DRAVELLO_ENGINE_CONFINE", "0");
    qputenv("ROUTE", c.route);
    qputenv("PLANT", c.plant);
    qputenv("OUTSIDE", QFile::encodeName(outside));

    QElapsedTimer clock;
    clock.start();
    HelperProcessEngine::Options options;
    options.helperPath = work.filePath(QStringLiteral("helper"));
    options.programDir = work.path();
    options.timeoutSeconds = 20;
    HelperProcessEngine engine(options);
    const QString pdf = work.filePath(QStringLiteral("document.pdf"));
    EngineFailure error;
    const int handle = engine.load(document, EngineFamily::Text, &error);
    const bool exported = handle != 0 && engine.exportPdf(handle, pdf, &error);
    if (handle != 0) engine.close(handle);
    engine.shutdown();

    EXPECT_FALSE(exported);
    EXPECT_EQ(error.reason, FailureReason::Unreadable) << error.text.toStdString();
    EXPECT_TRUE(error.text.contains(QStringLiteral("link"))) << error.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf) || QFileInfo(pdf).isSymLink());
    // What lies outside is there as it was, with no second name left in the workspace.
    EXPECT_EQ(test::FilesUnder(outside), before);
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(bait).constData(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
    // A FIFO is never opened for a blocking read.
    EXPECT_LT(clock.elapsed(), 15'000);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, WorkspaceLink,
    ::testing::Values(PlantCase{"warm", "file-link"}, PlantCase{"warm", "folder-link"},
                      PlantCase{"warm", "hard-link"}, PlantCase{"warm", "fifo"},
                      PlantCase{"one-shot", "file-link"}, PlantCase{"one-shot", "folder-link"},
                      PlantCase{"one-shot", "hard-link"}, PlantCase{"one-shot", "fifo"}),
    [](const auto& info) {
        std::string name = std::string(info.param.route) + '_' + info.param.plant;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
