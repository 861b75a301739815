#include "office/HelperProcessEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtDebug>
#include <sstream>
#include <vector>

#include "office/EngineProcess.h"
#include "office/EngineProtocol.h"

namespace dravello {

namespace proto = engine_protocol;

namespace {

using Clock = EngineProcess::Clock;

constexpr int kDefaultTimeoutSeconds = 120;
constexpr auto kQuitWait = std::chrono::seconds(5);
constexpr char kDebianProgramDir[] = "/usr/lib/libreoffice/program";

// Protocol names of the families the servers ask for, by EngineFamily.
constexpr const char* kFamilyNames[] = {proto::kText, proto::kSpreadsheet, proto::kPresentation};

const char* FamilyName(EngineFamily family) {
    return kFamilyNames[static_cast<int>(family)];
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

QString ProgramFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString FindHelper(const QString& configured) {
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

QString FindProgramDir(const QString& configured) {
    if (!configured.isEmpty()) return configured;
    const QString fromEnvironment = qEnvironmentVariable("DRAVELLO_LIBREOFFICE_DIR");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kDebianProgramDir) : fromEnvironment;
}

}  // namespace

HelperProcessEngine::HelperProcessEngine() : HelperProcessEngine(Options{}) {}

HelperProcessEngine::HelperProcessEngine(Options options) : m_options(std::move(options)) {}

HelperProcessEngine::~HelperProcessEngine() {
    shutdown();
}

bool HelperProcessEngine::start() {
    std::lock_guard call(m_callMutex);
    QString error;
    const bool started = ensureRunning(generation(), &error);
    if (!started) qWarning().noquote() << "dravello-office:" << error;
    return started;
}

int HelperProcessEngine::load(const QString& path, EngineFamily expected, QString* error) {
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
    QString ignored;
    QString* reason = error ? error : &ignored;
    if (!ensureRunning(callGeneration, reason)) return 0;
    ++m_documentsSinceStart;

    std::string answer;
    const std::string line =
        std::string(proto::kLoad) + " " + FamilyName(expected) + " " + FileUrl(path);
    if (!request(callGeneration, line, &answer, reason)) return 0;
    const std::vector<std::string> words = Words(answer);
    const int helperHandle =
        words.size() >= 2 && words[0] == proto::kOk ? atoi(words[1].c_str()) : 0;
    if (helperHandle <= 0) {
        *reason = Rest(answer);
        return 0;
    }
    const int handle = ++m_nextHandle;
    m_open[handle] = {m_engineSerial, helperHandle};
    return handle;
}

bool HelperProcessEngine::exportPdf(int handle, const QString& pdfPath, QString* error) {
    std::lock_guard call(m_callMutex);
    QString ignored;
    QString* reason = error ? error : &ignored;
    const auto found = m_open.find(handle);
    if (found == m_open.end() || found->second.engineSerial != m_engineSerial || !m_process) {
        *reason = QStringLiteral("the document is not open (the engine was restarted)");
        return false;
    }
    const bool existed = QFileInfo::exists(pdfPath);
    std::string answer;
    const std::string line = std::string(proto::kExport) + " " +
                             std::to_string(found->second.helperHandle) + " " + FileUrl(pdfPath);
    const bool answered = request(generation(), line, &answer, reason);
    const bool exported = answered && answer == proto::kOk;
    if (answered && !exported) *reason = Rest(answer);
    // A half-written PDF must not pass for an export.
    if (!exported && !existed) QFile::remove(pdfPath);
    return exported;
}

void HelperProcessEngine::close(int handle) {
    std::lock_guard call(m_callMutex);
    const auto found = m_open.find(handle);
    if (found == m_open.end()) return;
    const OpenDocument document = found->second;
    m_open.erase(found);
    if (document.engineSerial != m_engineSerial || !m_process) return;
    std::string answer;
    QString ignored;
    request(generation(), std::string(proto::kClose) + " " + std::to_string(document.helperHandle),
            &answer, &ignored);
}

void HelperProcessEngine::shutdown() {
    interrupt();
    std::lock_guard call(m_callMutex);
    if (m_process) stopHelper();
}

// Takes only the state lock, which nothing holds for longer than a few assignments: the call
// lock can be held for seconds (a planned restart waits for the helper to quit).
void HelperProcessEngine::interrupt() {
    std::lock_guard state(m_stateMutex);
    ++m_generation;
    if (m_busy && m_process) m_process->kill();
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
    if (m_options.timeoutSeconds > 0) return m_options.timeoutSeconds;
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("DRAVELLO_ENGINE_TIMEOUT", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kDefaultTimeoutSeconds;
}

uint64_t HelperProcessEngine::generation() const {
    std::lock_guard state(m_stateMutex);
    return m_generation;
}

bool HelperProcessEngine::ensureRunning(uint64_t callGeneration, QString* error) {
    if (m_process) return true;
    const QString helper = FindHelper(m_options.helperPath);
    if (helper.isEmpty()) {
        *error = QStringLiteral("the helper program dravello-office was not found");
        return false;
    }
    const QString programDir = FindProgramDir(m_options.programDir);
    if (!QFileInfo(programDir).isDir()) {
        *error = QStringLiteral("LibreOffice was not found in %1").arg(programDir);
        return false;
    }
    if (!m_profile.prepare(error)) return false;

    // The helper's own output (the engine's diagnostics) goes to a log beside the profile,
    // started afresh by each client.
    const QString logPath = m_profile.folder() + QStringLiteral(".log");
    if (!m_logStarted) {
        QFile::remove(logPath);
        m_logStarted = true;
    }
    std::unique_ptr<EngineProcess> process =
        EngineProcess::launch(m_launcher, helper, {programDir, m_profile.url()}, logPath, error);
    if (!process) return false;
    {
        std::lock_guard state(m_stateMutex);
        if (m_generation != callGeneration) {
            *error = QStringLiteral("the engine was stopped");
            return false;  // the process object kills the helper
        }
        m_process = std::move(process);
        m_busy = true;
        ++m_engineSerial;
        m_documentsSinceStart = 0;
    }
    std::string greeting;
    const auto status =
        m_process->readLine(&greeting, Clock::now() + std::chrono::seconds(timeoutSeconds()));
    {
        std::lock_guard state(m_stateMutex);
        m_busy = false;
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
        *error = status == EngineProcess::ReadStatus::TimedOut
                     ? QStringLiteral("the office engine did not start within %1 s")
                           .arg(timeoutSeconds())
                     : QStringLiteral("the office engine could not be started");
    } else if (words.size() >= 3 && words[2] == proto::kFailed) {
        *error = QString::fromStdString(greeting).section(QLatin1Char(' '), 3);
    } else {
        *error = QStringLiteral("the helper %1 does not speak protocol version %2")
                     .arg(helper)
                     .arg(proto::kVersion);
    }
    dropHelper();
    return false;
}

bool HelperProcessEngine::request(uint64_t callGeneration, const std::string& line,
                                  std::string* answer, QString* error) {
    {
        std::lock_guard state(m_stateMutex);
        if (!m_process || m_generation != callGeneration) {
            *error = QStringLiteral("the engine was stopped");
            return false;
        }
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
    {
        std::lock_guard state(m_stateMutex);
        if (stoppedByShutdown) {
            *error = QStringLiteral("the engine was stopped");
            ++m_counters.plannedStops;
        } else if (status == EngineProcess::ReadStatus::TimedOut) {
            *error = QStringLiteral("the office engine did not answer within %1 s").arg(timeout);
            ++m_counters.timeouts;
        } else {
            *error = QStringLiteral("the office engine stopped unexpectedly (%1)")
                         .arg(status == EngineProcess::ReadStatus::Line
                                  ? QStringLiteral("garbled answer")
                                  : m_process->exitDescription());
            ++m_counters.crashes;
        }
    }
    if (!stoppedByShutdown) {
        qWarning().noquote() << "dravello-office:" << *error
                             << "- the next document gets a fresh engine";
    }
    dropHelper();
    return false;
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
    m_open.clear();
    process.reset();  // kills what is left, reaps, wipes the private temp folder
}

std::shared_ptr<OfficeEngine> MakeHelperProcessEngine() {
    return std::make_shared<HelperProcessEngine>();
}

}  // namespace dravello
