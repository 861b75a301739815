#pragma once

#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include "TestSupport.h"
#include "office/EngineJail.h"

namespace dravello::test {

// A document written by tests/fixtures/make-fixtures into BUILD/fixtures.
inline QString FixturePath(const char* name) {
    return ProgramPath(QStringLiteral("../fixtures/")) + QString::fromUtf8(name);
}

// The page count of a PDF (pdfinfo), or -1 when there is no readable PDF.
inline int PdfPageCount(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    if (!pdfinfo.waitForFinished(30'000) || pdfinfo.exitCode() != 0) return -1;
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The first page's size as pdfinfo gives it ("595.304 x 841.89 pts (A4)"), or empty.
inline QString PdfPageSize(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    if (!pdfinfo.waitForFinished(30'000) || pdfinfo.exitCode() != 0) return {};
    const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)"))
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The processes named `name` that are `ancestor` or descend from it (a jailed helper is
// the grandchild of the process that started its jail); all of them for ancestor 0.
inline QList<pid_t> ProcessesNamed(const QString& name, pid_t ancestor = 0) {
    QMap<pid_t, pid_t> parents;
    QList<pid_t> named;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (comm) state ppid ..."
        const QString comm = line.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
        const QStringList rest =
            line.section(QLatin1Char(')'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (rest.size() < 2) continue;
        const pid_t pid = entry.toInt();
        parents[pid] = rest[1].toInt();
        if (comm == name) named << pid;
    }
    QList<pid_t> found;
    for (const pid_t pid : named) {
        for (pid_t p = pid; p > 0; p = parents.value(p)) {
            if (p == ancestor || ancestor == 0) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

// Why this machine cannot make the engine's jail although bubblewrap is installed (a chroot,
// a container, a kernel that refuses user namespaces), or empty. Tests of the jail itself are
// skipped there, as the engine then runs unconfined; a missing bubblewrap is no reason to
// skip: setup installs it.
inline QString JailImpossibleHere() {
    const EngineJail::State jail = EngineJail::Current();
    if (jail.confined || QStandardPaths::findExecutable(QStringLiteral("bwrap")).isEmpty())
        return {};
    return jail.description();
}

}  // namespace dravello::test
