/*
 * Works out where the helper program, the office's program folder and the office's installation
 * folder lie. Helper tests its candidates on disk and returns the first that can be executed,
 * while ProgramDir takes the first non-empty setting untested. OfficeFolder is worked out from the
 * path's text alone.
 */
#include "office/OfficeLocations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace dravello {

namespace {

constexpr char kDebianProgramDir[] = "/usr/lib/libreoffice/program";

QString ProgramFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs an application object, so before one exists the folder comes from
    // the link the kernel keeps to the running binary.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

}  // namespace

QString OfficeLocations::Helper(const QString& configured) {
    QStringList candidates{qEnvironmentVariable("DRAVELLO_OFFICE_HOST"), configured,
                           ProgramFolder() + QStringLiteral("/dravello-office")};
#ifdef DRAVELLO_OFFICE_INSTALLED
    candidates << QStringLiteral(DRAVELLO_OFFICE_INSTALLED);
#endif
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable()) return candidate;
    }
    return {};
}

QString OfficeLocations::ProgramDir(const QString& configured) {
    if (!configured.isEmpty()) return configured;
    const QString fromEnvironment = qEnvironmentVariable("DRAVELLO_LIBREOFFICE_DIR");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kDebianProgramDir) : fromEnvironment;
}

QString OfficeLocations::OfficeFolder(const QString& programDir) {
    const QFileInfo info(programDir);
    // "/usr/lib/libreoffice/program" gives "/usr/lib/libreoffice", while "/opt/office" stays as it
    // is.
    return info.fileName() == QLatin1String("program") ? info.absolutePath()
                                                       : info.absoluteFilePath();
}

}  // namespace dravello
