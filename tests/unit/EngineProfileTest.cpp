// The engine writes its own profile: where it put a link in place of the settings file or of
// the folder that holds it, the next seeding replaces the link and writes nothing through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "office/EngineProfile.h"

using namespace dravello;

namespace {

TEST(EngineProfileTest, ALinkInPlaceOfTheSettingsIsReplacedNotWrittenThrough) {
    const struct {
        const char* planted;  // in the profile, a link to...
        const char* target;   // ... this, in a folder outside it
    } cases[] = {{"user/registrymodifications.xcu", "outside/registrymodifications.xcu"},
                 {"user", "outside"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planted);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("outside"))));
        QFile own(work.filePath(QStringLiteral("outside/registrymodifications.xcu")));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("the user's own file\n");
        own.close();
        const QMap<QString, QByteArray> before = test::FilesUnder(work.filePath("outside"));

        QString folder;
        QString error;
        {
            EngineProfile profile;
            ASSERT_TRUE(profile.prepare(&error)) << error.toStdString();
            folder = profile.folder();
        }
        const QString planted = folder + u'/' + QString::fromLatin1(c.planted);
        ASSERT_TRUE(QFileInfo(planted).isDir() ? QDir(planted).removeRecursively()
                                               : QFile::remove(planted));
        ASSERT_EQ(symlink(QFile::encodeName(work.filePath(QString::fromLatin1(c.target))),
                          QFile::encodeName(planted)),
                  0);

        EngineProfile profile;
        ASSERT_TRUE(profile.prepare(&error)) << error.toStdString();
        ASSERT_EQ(profile.folder(), folder);
        EXPECT_EQ(test::FilesUnder(work.filePath("outside")), before);
        const QFileInfo settings(folder + QStringLiteral("/user/registrymodifications.xcu"));
        EXPECT_FALSE(settings.isSymLink());
        EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/user")).isSymLink());
        QFile seeded(settings.filePath());
        ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
        EXPECT_TRUE(seeded.readAll().contains("DisableMacrosExecution"));
    }
    qunsetenv("XDG_CACHE_HOME");
}

}  // namespace
