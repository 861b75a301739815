#include "office/HelperProcessEngine.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtDebug>
#include <sstream>
#include <vector>

#include "office/EngineBudget.h"
#include "office/EngineProcess.h"
#include "office/EngineProtocol.h"
#include "office/OfficeLocations.h"
#include "run/EngineTimeout.h"

namespace dravello {

namespace proto = engine_protocol;

namespace {

using Clock = EngineProcess::Clock;

constexpr auto kQuitWait = std::chrono::seconds(5);
constexpr qint64 kMebibyte = 1024 * 1024;

// By EngineFamily: the protocol name of the family the servers ask for, and the PDF export
// filter of the office's command line for it (which fails for a document of another family).
struct FamilyRow {
    const char* protocolName;
    const char* pdfFilter;
};
constexpr FamilyRow kFamilies[] = {{proto::kText, "writer_pdf_Export"},
                                   {proto::kSpreadsheet, "calc_pdf_Export"},
                                   {proto::kPresentation, "impress_pdf_Export"}};

const FamilyRow& RowOf(EngineFamily family) {
    return kFamilies[static_cast<int>(family)];
}

// What a document that made its engine pass the memory cap is told.
QString PastMemoryCap(qint64 capMb) {
    return QStringLiteral("the office engine used more than its %1 MiB and was stopped").arg(capMb);
}

bool Fail(EngineFailure* failure, FailureReason reason, QString text) {
    if (failure) *failure = {reason, std::move(text)};
    return false;
}

std::string FileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The text after the first word of an answer.
QString Rest(const std::string& line) {
    const auto space = line.find(' ');
    return space == std::string::npos ? QString() : QString::fromStdString(line.substr(space + 1));
}

// The failure an ERROR answer ("ERROR <reason> <text>") reports; `fallback` when its reason
// word is not one this client knows.
EngineFailure FailureOfAnswer(const std::string& answer, FailureReason fallback) {
    const QString rest = Rest(answer);
    const FailureReason named = FailureReasonFromKey(rest.section(QLatin1Char(' '), 0, 0));
    if (named == FailureReason::None) return {fallback, rest};
    return {named, rest.section(QLatin1Char(' '), 1)};
}

// What an engine did that left a link or another file that is not a regular file in its
// workspace where its PDF belongs: none is ever followed.
constexpr char kPlanted[] =
    "left a link or another non-regular file in its workspace in place of the PDF";

bool PlantedInWorkspace(EngineFailure* failure) {
    return Fail(failure, FailureReason::Unreadable,
                QStringLiteral("the office engine ") + QLatin1String(kPlanted));
}

}  // namespace

HelperProcessEngine::HelperProcessEngine() : HelperProcessEngine(Options{}) {}

HelperProcessEngine::HelperProcessEngine(Options options)
    : m_options(std::move(options)), m_memoryCapMb(EngineBudget::MemoryCapMb(1)) {}

HelperProcessEngine::~HelperProcessEngine() {
    shutdown();
}

bool HelperProcessEngine::start(EngineFailure* failure) {
    std::lock_guard call(m_callMutex);
    EngineFailure reason;
    const bool started = ensureRunning(generation(), &reason);
    if (!started) {
        if (reason.reason != FailureReason::EngineStopped)
            qWarning().noquote() << "dravello-office:" << reason.text;
        if (failure) *failure = reason;
    }
    return started;
}

int HelperProcessEngine::load(const QString& path, EngineFamily expected, EngineFailure* failure) {
    std::lock_guard call(m_callMutex);
    const uint64_t callGeneration = generation();
    // A planned restart waits until no document is open, but documents left open (never
    // closed by their caller) do not hold it off for ever.
    const int limit = m_options.documentsPerEngine;
    if (m_process && m_documentsSinceStart >= limit &&
        (m_open.empty() || m_documentsSinceStart >= 2 * limit)) {
        qInfo().noquote() << "dravello-office: planned restart after" << m_documentsSinceStart
                          << "documents";
        stopHelper();
    }
    EngineFailure ignored;
    EngineFailure* reason = failure ? failure : &ignored;
    if (!ensureRunning(callGeneration, reason)) return 0;
    ++m_documentsSinceStart;

    // The engine opens the document at its own absolute path, which fields of the document
    // may show; a jailed engine is shown the document there until it is closed.
    const QString document = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString error;
    FailureReason notShown = FailureReason::None;
    const QString input = m_process->placement().show(document, &error, &notShown);
    if (input.isEmpty()) {
        Fail(reason, notShown, error);
        return 0;
    }
    const int handle = ++m_nextHandle;
    std::string answer;
    const std::string line =
        std::string(proto::kLoad) + " " + RowOf(expected).protocolName + " " + FileUrl(input);
    const bool answered = request(callGeneration, line, &answer, reason);
    const std::vector<std::string> words = Words(answer);
    const int helperHandle =
        answered && words.size() >= 2 && words[0] == proto::kOk ? atoi(words[1].c_str()) : 0;
    if (helperHandle <= 0) {
        if (m_process) m_process->placement().withdraw(document);
        if (!answered) return 0;
        *reason = FailureOfAnswer(answer, FailureReason::Unreadable);
        // What the warm engine cannot read, the office's own command line sometimes can.
        if (reason->reason != FailureReason::Unreadable) return 0;
        return loadOneShot(callGeneration, document, expected, *reason, reason);
    }
    m_open[handle] = {m_engineSerial, helperHandle, document, nullptr, QString()};
    {
        std::lock_guard state(m_stateMutex);
        ++m_counters.warmLoads;
    }
    log(QStringLiteral("loaded by the warm engine: %1").arg(path));
    return handle;
}

int HelperProcessEngine::loadOneShot(uint64_t callGeneration, const QString& path,
                                     EngineFamily expected, const EngineFailure& warm,
                                     EngineFailure* failure) {
    QElapsedTimer clock;
    clock.start();
    const QString refused = QStringLiteral("the warm engine refused it (%1)").arg(warm.text);
    // `why` completes "a one-shot conversion ..."; one that could not be prepared or started
    // met the machine's trouble (a full temp folder, too many processes), not the document's.
    const auto notRead = [&](const QString& why, FailureReason reason = FailureReason::Unreadable) {
        log(QStringLiteral("not converted: %1: %2; a one-shot conversion %3")
                .arg(path, refused, why));
        Fail(failure, reason,
             QStringLiteral("neither the warm engine (%1) nor a one-shot conversion (%2) could "
                            "read it")
                 .arg(warm.text, why));
        return 0;
    };
    QString error;
    std::unique_ptr<EngineProcess> process =
        m_oneShotProfile.prepare(&error) ? EngineProcess::prepare(&error) : nullptr;
    if (!process)
        return notRead(QStringLiteral("could not be prepared: ") + error, FailureReason::Machine);

    // The office is given the document at its absolute path, which starts with '/' and so
    // never reads like an option; a jailed one is shown that one file of its folder.
    const QString outputFolder = process->outputFolder();

    const QStringList arguments{
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("-env:UserInstallation=") + m_oneShotProfile.url(),
        QStringLiteral("--convert-to"),
        QStringLiteral("pdf:") + QString::fromLatin1(RowOf(expected).pdfFilter),
        QStringLiteral("--outdir"),
        outputFolder,
        path};
    const QString programDir = OfficeLocations::ProgramDir(m_options.programDir);
    // The office's command line makes its pipe in /tmp, which in a jail belongs to the
    // read-only root folder: it gets a /tmp of its own.
    const EngineProcess::Command command{programDir + QStringLiteral("/soffice"),
                                         arguments,
                                         {OfficeLocations::OfficeFolder(programDir), path},
                                         {m_oneShotProfile.folder()},
                                         {QStringLiteral("/tmp")}};
    if (!process->start(m_launcher, command, logPath(), EngineProcess::Channel::Log, &error))
        return notRead(QStringLiteral("could not be started: ") + error, FailureReason::Machine);

    {
        std::lock_guard state(m_stateMutex);
        process->setMemoryCap(m_memoryCapMb * kMebibyte);
        if (m_generation == callGeneration)
            m_oneShotRunning = process.get();
        else
            process->kill();
    }
    const int timeout = timeoutSeconds();
    const bool exited = process->waitForExit(std::chrono::seconds(timeout));
    bool stopped = false;
    {
        std::lock_guard state(m_stateMutex);
        m_oneShotRunning = nullptr;
        stopped = m_generation != callGeneration;
        if (!exited && !stopped) ++m_counters.timeouts;
        if (process->passedMemoryCap() && !stopped) ++m_counters.tooLarge;
    }
    if (!exited) {
        process->kill();
        process->waitForExit(kQuitWait);
    }
    if (stopped)
        return Fail(failure, FailureReason::EngineStopped,
                    QStringLiteral("the engine was stopped"));
    if (process->passedMemoryCap()) {
        const QString text = PastMemoryCap(memoryCapMb());
        log(QStringLiteral("not converted: %1: %2; in a one-shot conversion %3")
                .arg(path, refused, text));
        return Fail(failure, FailureReason::TooLarge, text);
    }
    if (!exited) {
        log(QStringLiteral(
                "not converted: %1: %2; a one-shot conversion did not finish within %3 s")
                .arg(path, refused)
                .arg(timeout));
        return Fail(failure, FailureReason::TimedOut,
                    QStringLiteral("%1, and a one-shot conversion did not finish within %2 s")
                        .arg(refused)
                        .arg(timeout));
    }
    // The PDF is named after the document; the output folder holds nothing else. The office
    // could write its workspace: a link or a FIFO there, or a link in place of the folder, is
    // refused, never followed.
    const NoFollowFolder output = process->output();
    QStringList written = output.entries();
    written.removeIf([](const QString& name) { return name.startsWith(u'.'); });
    qint64 size = 0;
    const auto found = written.size() == 1 ? output.check(written.first(), &size)
                                           : NoFollowFolder::Status::Missing;
    if (!output.isOpen() || found == NoFollowFolder::Status::NotRegular)
        return notRead(QLatin1String(kPlanted));
    if (found != NoFollowFolder::Status::Done || size <= 0)
        return notRead(QStringLiteral("wrote no PDF, %1").arg(process->exitDescription()));
    const QString pdf = written.first();

    const int handle = ++m_nextHandle;
    m_open[handle] = {0, 0, QString(), std::move(process), pdf};
    {
        std::lock_guard state(m_stateMutex);
        ++m_counters.oneShotConversions;
    }
    log(QStringLiteral("loaded by a one-shot conversion in %1 ms: %2; %3")
            .arg(clock.elapsed())
            .arg(path, refused));
    return handle;
}

bool HelperProcessEngine::exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) {
    std::lock_guard call(m_callMutex);
    const auto found = m_open.find(handle);
    if (found == m_open.end())
        return Fail(failure, FailureReason::ExportFailed,
                    QStringLiteral("the document is not open"));
    const auto cannotWrite = [&] {
        return Fail(failure, FailureReason::ExportFailed,
                    QStringLiteral("export failed: cannot write %1").arg(pdfPath));
    };
    // What became of the PDF taken out of the workspace.
    const auto taken = [&](NoFollowFolder::Status status) {
        switch (status) {
            case NoFollowFolder::Status::Done:
                return true;
            case NoFollowFolder::Status::NotRegular:
                return PlantedInWorkspace(failure);
            default:
                return cannotWrite();
        }
    };
    if (found->second.oneShot)
        return taken(found->second.oneShot->output().copyOut(found->second.oneShotPdf, pdfPath));
    if (found->second.engineSerial != m_engineSerial || !m_process)
        return Fail(failure, FailureReason::EngineStopped,
                    QStringLiteral("the document is not open (the engine was restarted)"));
    EngineFailure ignored;
    EngineFailure* reason = failure ? failure : &ignored;
    // The engine writes the PDF into its workspace (where a jailed engine can write), from
    // where it is moved to `pdfPath` without following a link the engine may have put there
    // or in place of the folder; a failed export leaves `pdfPath` as it was.
    const QString name = QStringLiteral("%1.pdf").arg(handle);
    std::string answer;
    const std::string line = std::string(proto::kExport) + " " +
                             std::to_string(found->second.helperHandle) + " " +
                             FileUrl(m_process->outputFolder() + u'/' + name);
    const bool answered = request(generation(), line, &answer, reason);
    // The helper may be gone after a failed request: its workspace with it.
    const NoFollowFolder output = m_process ? m_process->output() : NoFollowFolder();
    if (answered && answer == proto::kOk) {
        if (!output.isOpen()) return PlantedInWorkspace(reason);
        return taken(output.moveOut(name, pdfPath));
    }
    if (answered) *reason = FailureOfAnswer(answer, FailureReason::ExportFailed);
    output.remove(name);  // a half-written PDF
    return false;
}

void HelperProcessEngine::close(int handle) {
    std::lock_guard call(m_callMutex);
    const auto found = m_open.find(handle);
    if (found == m_open.end()) return;
    const OpenDocument document = std::move(found->second);
    m_open.erase(found);
    // A one-shot document's process and PDF go with it.
    if (document.oneShot || document.engineSerial != m_engineSerial || !m_process) return;
    std::string answer;
    request(generation(), std::string(proto::kClose) + " " + std::to_string(document.helperHandle),
            &answer, nullptr);
    if (m_process) m_process->placement().withdraw(document.path);
}

void HelperProcessEngine::shutdown() {
    interrupt();
    std::lock_guard call(m_callMutex);
    if (m_process) stopHelper();
    m_open.clear();
}

// Takes only the state lock, which nothing holds for longer than a few assignments: the call
// lock can be held for seconds (a planned restart waits for the helper to quit).
void HelperProcessEngine::interrupt() {
    std::lock_guard state(m_stateMutex);
    ++m_generation;
    if (m_busy && m_process) m_process->kill();
    if (m_oneShotRunning) m_oneShotRunning->kill();
}

void HelperProcessEngine::setMemoryCap(qint64 megabytes) {
    std::lock_guard state(m_stateMutex);
    m_memoryCapMb = megabytes;
    if (m_process) m_process->setMemoryCap(megabytes * kMebibyte);
    if (m_oneShotRunning) m_oneShotRunning->setMemoryCap(megabytes * kMebibyte);
}

qint64 HelperProcessEngine::memoryCapMb() const {
    std::lock_guard state(m_stateMutex);
    return m_memoryCapMb;
}

HelperProcessEngine::Counters HelperProcessEngine::counters() const {
    std::lock_guard state(m_stateMutex);
    return m_counters;
}

pid_t HelperProcessEngine::helperPid() const {
    std::lock_guard state(m_stateMutex);
    return m_process ? m_process->pid() : 0;
}

int HelperProcessEngine::timeoutSeconds() const {
    return m_options.timeoutSeconds > 0 ? m_options.timeoutSeconds : EngineTimeoutSeconds();
}

uint64_t HelperProcessEngine::generation() const {
    std::lock_guard state(m_stateMutex);
    return m_generation;
}

QString HelperProcessEngine::logPath() const {
    return m_profile.folder().isEmpty() ? QString() : m_profile.folder() + QStringLiteral(".log");
}

void HelperProcessEngine::log(const QString& line) const {
    if (m_profile.folder().isEmpty()) return;
    QFile file(logPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write((QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line + u'\n').toUtf8());
}

bool HelperProcessEngine::ensureRunning(uint64_t callGeneration, EngineFailure* failure) {
    if (m_process) return true;
    const auto cannotStart = [failure](QString text) {
        return Fail(failure, FailureReason::EngineCannotStart, std::move(text));
    };
    const QString helper = OfficeLocations::Helper(m_options.helperPath);
    if (helper.isEmpty())
        return cannotStart(QStringLiteral("the helper program dravello-office was not found"));
    const QString programDir = OfficeLocations::ProgramDir(m_options.programDir);
    if (!QFileInfo(programDir).isDir())
        return cannotStart(QStringLiteral("LibreOffice was not found in %1").arg(programDir));
    QString error;
    if (!m_profile.prepare(&error)) return cannotStart(error);

    // The helper's own output (the engine's diagnostics) goes to a log beside the profile,
    // started afresh by each client.
    const bool firstStart = !m_logStarted;
    if (firstStart) {
        QFile::remove(logPath());
        m_logStarted = true;
    }
    EngineProcess::Command command{
        helper,
        {programDir, m_profile.url()},
        {QFileInfo(helper).absoluteFilePath(), OfficeLocations::OfficeFolder(programDir)},
        {m_profile.folder()}};
    // A jailed helper must see the file of the test-only hang switch, which it deletes.
    const QString hangFile = qEnvironmentVariable(proto::kHangFileVariable);
    if (!hangFile.isEmpty()) command.writable << QFileInfo(hangFile).absolutePath();
    std::unique_ptr<EngineProcess> process =
        EngineProcess::launch(m_launcher, command, logPath(), &error);
    // How engines run, once the start has tried the jail (on the launcher thread, at normal
    // priority, should a start that failed early not have tried it yet).
    if (firstStart) {
        EngineJail::State jail;
        m_launcher.run([&jail] { jail = EngineJail::Current(); });
        log(jail.description());
    }
    if (!process) return cannotStart(error);
    {
        std::lock_guard state(m_stateMutex);
        if (m_generation != callGeneration)
            return Fail(failure, FailureReason::EngineStopped,
                        QStringLiteral("the engine was stopped"));  // the process object kills it
        m_process = std::move(process);
        m_process->setMemoryCap(m_memoryCapMb * kMebibyte);
        m_busy = true;
        ++m_engineSerial;
        m_documentsSinceStart = 0;
    }
    std::string greeting;
    const auto status =
        m_process->readLine(&greeting, Clock::now() + std::chrono::seconds(timeoutSeconds()));
    bool stopped = false;
    {
        std::lock_guard state(m_stateMutex);
        m_busy = false;
        stopped = m_generation != callGeneration;
    }
    // Stopped while it started (a run that ended, or found nothing to do, before its engine
    // was up): no failure of the engine's own.
    if (stopped) {
        dropHelper();
        return Fail(failure, FailureReason::EngineStopped,
                    QStringLiteral("the engine was stopped"));
    }
    const std::vector<std::string> words = Words(greeting);
    const bool ready = status == EngineProcess::ReadStatus::Line && words.size() >= 3 &&
                       words[0] == proto::kGreeting &&
                       words[1] == std::to_string(proto::kVersion) && words[2] == proto::kReady;
    if (ready) {
        std::lock_guard state(m_stateMutex);
        ++m_counters.starts;
        return true;
    }
    if (status != EngineProcess::ReadStatus::Line) {
        error = status == EngineProcess::ReadStatus::TimedOut
                    ? QStringLiteral("the office engine did not start within %1 s")
                          .arg(timeoutSeconds())
                    : QStringLiteral("the office engine could not be started");
    } else if (words.size() >= 3 && words[2] == proto::kFailed) {
        error = QString::fromStdString(greeting).section(QLatin1Char(' '), 3);
    } else {
        error = QStringLiteral("the helper %1 does not speak protocol version %2")
                    .arg(helper)
                    .arg(proto::kVersion);
    }
    dropHelper();
    return cannotStart(error);
}

bool HelperProcessEngine::request(uint64_t callGeneration, const std::string& line,
                                  std::string* answer, EngineFailure* failure) {
    {
        std::lock_guard state(m_stateMutex);
        if (!m_process || m_generation != callGeneration)
            return Fail(failure, FailureReason::EngineStopped,
                        QStringLiteral("the engine was stopped"));
        m_busy = true;
    }
    const int timeout = timeoutSeconds();
    auto status = EngineProcess::ReadStatus::EndOfFile;
    if (m_process->send(line)) {
        status = m_process->readLine(answer, Clock::now() + std::chrono::seconds(timeout));
    }
    bool stoppedByShutdown = false;
    {
        std::lock_guard state(m_stateMutex);
        m_busy = false;
        stoppedByShutdown = m_generation != callGeneration;
    }
    const bool wellFormed =
        status == EngineProcess::ReadStatus::Line &&
        (answer->rfind(proto::kOk, 0) == 0 || answer->rfind(proto::kError, 0) == 0);
    if (wellFormed && !stoppedByShutdown) return true;

    m_process->kill();
    m_process->waitForExit(kQuitWait);
    EngineFailure reason;
    {
        std::lock_guard state(m_stateMutex);
        if (stoppedByShutdown) {
            reason = {FailureReason::EngineStopped, QStringLiteral("the engine was stopped")};
            ++m_counters.plannedStops;
        } else if (status == EngineProcess::ReadStatus::TooLarge) {
            reason = {FailureReason::TooLarge, PastMemoryCap(m_memoryCapMb)};
            ++m_counters.tooLarge;
        } else if (status == EngineProcess::ReadStatus::TimedOut) {
            reason = {FailureReason::TimedOut,
                      QStringLiteral("the office engine did not answer within %1 s").arg(timeout)};
            ++m_counters.timeouts;
        } else {
            reason = {FailureReason::EngineStopped,
                      QStringLiteral("the office engine stopped unexpectedly (%1)")
                          .arg(status == EngineProcess::ReadStatus::Line
                                   ? QStringLiteral("garbled answer")
                               : status == EngineProcess::ReadStatus::TooLong
                                   ? QStringLiteral("an answer of more than %1 bytes")
                                         .arg(EngineProcess::kMaxLineBytes)
                                   : m_process->exitDescription())};
            ++m_counters.crashes;
        }
    }
    if (!stoppedByShutdown) {
        qWarning().noquote() << "dravello-office:" << reason.text
                             << "- the next document gets a fresh engine";
        log(reason.text);
    }
    dropHelper();
    return Fail(failure, reason.reason, reason.text);
}

void HelperProcessEngine::stopHelper() {
    std::string answer;
    const bool answered =
        m_process->send(proto::kQuit) &&
        m_process->readLine(&answer, Clock::now() + kQuitWait) == EngineProcess::ReadStatus::Line;
    if (!answered || !m_process->waitForExit(kQuitWait)) m_process->kill();
    {
        std::lock_guard state(m_stateMutex);
        ++m_counters.plannedStops;
    }
    dropHelper();
}

void HelperProcessEngine::dropHelper() {
    std::unique_ptr<EngineProcess> process;
    {
        std::lock_guard state(m_stateMutex);
        process = std::move(m_process);
    }
    // Documents of one-shot conversions do not depend on the helper.
    std::erase_if(m_open, [](const auto& entry) { return !entry.second.oneShot; });
    process.reset();  // kills what is left, reaps, wipes the private temp folder
}

std::shared_ptr<OfficeEngine> MakeHelperProcessEngine() {
    return std::make_shared<HelperProcessEngine>();
}

}  // namespace dravello
