#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <functional>
#include <iterator>

#include "list/FolderScan.h"
#include "run/OutputLayout.h"

namespace dravello {

namespace {

template <typename Control>
struct Choice {
    const char* value;  // as typed on the command line
    Control control;    // the state of the window's control it stands for
};

// Each option's values map onto the checked size button, or the text the window's combo
// boxes would hold; the first row is the window's initial state.
constexpr Choice<SizeButton> kSizes[] = {
    {"medium", SizeButton::Medium}, {"large", SizeButton::Large}, {"small", SizeButton::Small}};
constexpr Choice<const char16_t*> kFormats[] = {{"jpg", u"JPG"}, {"png", u"PNG"}, {"bmp", u"BMP"}};
constexpr Choice<const char16_t*> kSuites[] = {{"ms-office", u"MS Office"}, {"wps", u"WPS"}};
// --progress: whether a JSON line per document goes to stdout.
constexpr Choice<bool> kProgressFormats[] = {{"jsonl", true}};

template <typename Table>
QString ValuesOf(const Table& table) {
    QStringList values;
    for (const auto& c : table) values << QString::fromLatin1(c.value);
    return values.join(u'|');
}

// The row for `value`, or null when it is not one of the table's values.
template <typename Table>
auto ChoiceOf(const Table& table, const QString& value) -> decltype(&*std::begin(table)) {
    for (const auto& c : table)
        if (value.compare(QLatin1String(c.value), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

void SetControl(SizeButton& target, SizeButton button) {
    target = button;
}
void SetControl(QString& target, const char16_t* text) {
    target = QString::fromUtf16(text);
}
void SetControl(bool& target, bool value) {
    target = value;
}

CliParseResult UsageError(const QString& message) {
    CliParseResult result;
    result.exitCode = kExitUsage;
    result.text =
        QStringLiteral("dravello-cli: %1\nTry 'dravello-cli --help' for more information.")
            .arg(message);
    return result;
}

// Why `directory` cannot take a run's files; `what` names it ("output directory").
QString DirectoryProblem(const char* what, const QString& directory) {
    const QFileInfo info(directory);
    const QString named = QStringLiteral("%1 \"%2\"").arg(QLatin1String(what), directory);
    if (!info.exists()) return named + QStringLiteral(" does not exist");
    if (!info.isDir()) return named + QStringLiteral(" is not a directory");
    if (!info.isWritable()) return named + QStringLiteral(" cannot be written");
    return QString();
}

// "I/N" with 0 <= I < N; false for anything else.
bool ParseShard(const QString& text, DocumentShard& shard) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return false;
    shard.index = match.captured(1).toInt();
    shard.count = match.captured(2).toInt();
    return shard.index < shard.count;
}

// Hands each path of the list `name` ("-": standard input), one a line in UTF-8, to `take` as
// it is read, so that a long list is never held whole; lines that hold only blanks are passed
// over, and a line may end in "\r\n" (as Windows programs write text). False with `error`
// when it cannot be read.
bool ReadList(const QString& name, const std::function<void(const QString&)>& take,
              QString* error) {
    QFile file(name);
    const bool opened = name == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                    : file.open(QIODevice::ReadOnly);
    // An empty line is "\n"; nothing at all is the end (or a failed read).
    for (QByteArray line; opened && !(line = file.readLine()).isEmpty();) {
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);  // a list written with CRLF line ends
        if (!line.trimmed().isEmpty()) take(QString::fromUtf8(line));
    }
    if (!opened || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read the list \"%1\": %2").arg(name, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

CliParseResult ParseCliArguments(const QStringList& arguments,
                                 const std::function<void(const CliOptions&)>& beforeDocuments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts .doc and .docx documents into one image per page. Each PATH is a document\n"
        "or a folder, whose .doc and .docx files (not those of its subfolders) are converted,\n"
        "newest first. Every run writes a new folder \"转换结果YYYYMMDDhhmmss\" in the output\n"
        "directory (or into the --run-folder), with one subfolder per document.\n\n"
        "Beyond one machine: N runs started by a scheduler with the same --list, each with\n"
        "--shard I/N, --run-folder DIR and --resume, convert every document once between them\n"
        "into DIR, and a run that is killed and started again goes on where it stopped.\n\n"
        "Exit status: 0 every document converted, 1 a document failed for a reason a new\n"
        "try may mend (a timeout, the engine, the machine), 2 usage error, 3 every document\n"
        "ended but some failed for good (a password, unreadable, not found, ...), 75 a live\n"
        "run converts the same documents into the --run-folder, 130 interrupted (Ctrl-C)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output({"o", "output"},
                                    "Write the run folder into DIR (default: the current "
                                    "directory).",
                                    "DIR");
    const QCommandLineOption size({"s", "size"},
                                  QStringLiteral("Image size: %1 (144, 216 or 72 pixels per inch; "
                                                 "default medium).")
                                      .arg(ValuesOf(kSizes)),
                                  "SIZE", "medium");
    const QCommandLineOption format(
        {"f", "format"}, QStringLiteral("Image format: %1 (default jpg).").arg(ValuesOf(kFormats)),
        "FORMAT", "jpg");
    const QCommandLineOption suite("suite",
                                   QStringLiteral("Office suite that exports the documents: %1 "
                                                  "(default ms-office).")
                                       .arg(ValuesOf(kSuites)),
                                   "SUITE", "ms-office");
    const QCommandLineOption timeout("timeout",
                                     "Give up on an office engine request (load or export of "
                                     "one document) after SECONDS.",
                                     "SECONDS");
    const QCommandLineOption jobs(
        {"j", "jobs"},
        "Render pages on N threads while the next document is exported (default: one per "
        "processor core the run may use, as the control group's processor quota allows; 1 "
        "converts one document, and one page, after the other).",
        "N");
    const QCommandLineOption engines(
        "engines",
        "Export on N office engines side by side (default on Linux: up to one per processor "
        "core, as far as the memory allows, started as they pay off; 1 with -j 1; on Windows: "
        "1). On Linux each engine is a "
        "LibreOffice process of a few hundred MB, whose memory $DRAVELLO_ENGINE_MEMORY_MB caps; "
        "on Windows each is an application of the office suite.",
        "N");
    const QCommandLineOption machineShare(
        "machine-share",
        "This run is one of N started alike on the machine (or in its control group) at once: "
        "its defaults (render threads, engines, their memory) take 1/N of the processors and "
        "memory it may use.",
        "N");
    const QCommandLineOption json("json",
                                  "Write a report (per document: path, status, reason, pages, "
                                  "document folder, error) to FILE as JSON.",
                                  "FILE");
    const QCommandLineOption list("list",
                                  "Read documents and folders from FILE, one path per line, "
                                  "besides the PATHs (- reads standard input; blank lines are "
                                  "passed over). A document of the list that is missing fails "
                                  "as not found.",
                                  "FILE");
    const QCommandLineOption shard("shard",
                                   "Convert only shard I of N (0 <= I < N): the documents that "
                                   "their paths as the list gives them put in it, whatever the "
                                   "order of the list or the current folder, so that N runs, I "
                                   "from 0 to N-1, convert each document exactly once between "
                                   "them.",
                                   "I/N");
    const QCommandLineOption runFolder(
        "run-folder",
        "Write into DIR (made when missing; any number of runs may share it at once) instead "
        "of a new time-stamped folder. Each converted document is recorded in a journal in "
        "DIR/.dravello.",
        "DIR");
    const QCommandLineOption resume(
        "resume",
        "With --run-folder: convert only the documents that DIR does not hold as converted, "
        "passing over those that failed for good (a password, unreadable, not found, ...); "
        "those that failed otherwise are tried again. A document folder that a killed run "
        "left half-written is removed, and its document converted again.");
    const QCommandLineOption retryFailed(
        "retry-failed",
        "With --resume: try again also the documents that failed for good before (a file "
        "mended or put in place since).");
    const QCommandLineOption progress(
        "progress",
        QStringLiteral("%1: also print a JSON object per document on standard output as it "
                       "ends (path, status, reason, pages, documentFolder, error).")
            .arg(ValuesOf(kProgressFormats)),
        "FORMAT");
    parser.addOptions({output, size, format, suite, timeout, jobs, engines, machineShare, json,
                       list, shard, runFolder, resume, retryFailed, progress});
    parser.addPositionalArgument("PATH", "A document, or a folder of documents.", "[PATH...]");

    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        CliParseResult result;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        CliParseResult result;
        result.text = QStringLiteral("dravello-cli %1").arg(QCoreApplication::applicationVersion());
        return result;
    }

    CliOptions options;
    RunCaptureInput& capture = options.capture;
    // Sets `target` from the option's row of `table`; false (with `badChoice` saying why)
    // for a value that is not in the table.
    QString badChoice;
    const auto choose = [&](const QCommandLineOption& option, const auto& table, auto& target) {
        const QString value = parser.value(option);
        const auto* choice = ChoiceOf(table, value);
        if (choice) {
            SetControl(target, choice->control);
            return true;
        }
        badChoice = QStringLiteral("invalid value \"%1\" for --%2 (use %3)")
                        .arg(value, option.names().constLast(), ValuesOf(table));
        return false;
    };
    if (!choose(size, kSizes, capture.checkedSizeButton) ||
        !choose(format, kFormats, capture.formatText) ||
        !choose(suite, kSuites, capture.suiteText) ||
        (parser.isSet(progress) && !choose(progress, kProgressFormats, options.jsonLines)))
        return UsageError(badChoice);
    if (parser.isSet(shard) && !ParseShard(parser.value(shard), options.shard))
        return UsageError(QStringLiteral("invalid value \"%1\" for --shard (use I/N, a whole "
                                         "number N above 0 and I from 0 to N-1)")
                              .arg(parser.value(shard)));

    // Options that take a whole number above 0.
    const struct {
        const QCommandLineOption& option;
        int& target;
        const char* unit;
    } counts[] = {{timeout, options.timeoutSeconds, "seconds"},
                  {jobs, options.jobs, "threads"},
                  {engines, options.engines, "engines"},
                  {machineShare, options.machineShare, "runs"}};
    for (const auto& count : counts) {
        if (!parser.isSet(count.option)) continue;
        bool ok = false;
        count.target = parser.value(count.option).toInt(&ok);
        if (!ok || count.target <= 0)
            return UsageError(
                QStringLiteral("invalid value \"%1\" for --%2 (use a whole number of %3 above 0)")
                    .arg(parser.value(count.option), count.option.names().constLast(),
                         QString::fromLatin1(count.unit)));
    }

    if (parser.isSet(runFolder) && parser.isSet(output))
        return UsageError(QStringLiteral("--run-folder and --output cannot be given together"));
    if (parser.isSet(resume) && !parser.isSet(runFolder))
        return UsageError(QStringLiteral("--resume needs the --run-folder to resume"));
    if (parser.isSet(retryFailed) && !parser.isSet(resume))
        return UsageError(QStringLiteral("--retry-failed goes with --resume"));
    const QString outputDirectory = parser.isSet(output) ? parser.value(output) : ".";
    if (const QString problem = DirectoryProblem("output directory", outputDirectory);
        !problem.isEmpty())
        return UsageError(problem);
    capture.outputDirectory = QFileInfo(outputDirectory).absoluteFilePath();
    options.resume = parser.isSet(resume);
    options.retryFailed = parser.isSet(retryFailed);

    if (parser.isSet(json)) {
        options.jsonPath = QFileInfo(parser.value(json)).absoluteFilePath();
        if (!QFileInfo(QFileInfo(options.jsonPath).path()).isDir())
            return UsageError(QStringLiteral("the folder of the report file \"%1\" does not exist")
                                  .arg(parser.value(json)));
    }

    const QStringList paths = parser.positionalArguments();
    for (const QString& path : paths)
        if (!QFileInfo::exists(path))
            return UsageError(QStringLiteral("\"%1\": no such file or folder").arg(path));
    if (beforeDocuments) beforeDocuments(options);
    // The shard is picked before duplicates are dropped: a run keeps only its own part of a
    // long list in memory. A document's shard follows from its key, the entry as given (a
    // folder's documents: the entry joined with their names), so that every run agrees on it
    // wherever it is started; only entries that may hold documents of this shard are looked at
    // on disk. An entry whose name is a document's (by its extension) is one document, or a
    // folder that goes whole with it; any other entry may be a folder, whose documents the
    // shards share.
    bool anyEntry = false;
    bool anyDocument = false;
    QSet<QString> seen;
    const auto add = [&](const QString& document) {
        if (seen.contains(document)) return;
        seen.insert(document);
        capture.listPaths << document;
    };
    const auto take = [&](const QString& entry) {
        anyEntry = true;
        const bool namesDocument = ExportFamilyOf(entry) != ExportFamily::None;
        if (namesDocument && !options.shard.holds(entry)) {
            anyDocument = true;
            return;
        }
        const QFileInfo info(entry);
        if (!info.isDir()) {
            anyDocument = true;
            if (options.shard.holds(entry)) add(info.absoluteFilePath());
            return;
        }
        QStringList found;
        ScanFolderForDocuments(info.absoluteFilePath(), found);
        anyDocument = anyDocument || !found.isEmpty();
        for (const QString& document : found)
            if (namesDocument || options.shard.holds(KeyInFolder(entry, FileNameOf(document))))
                add(document);
    };
    for (const QString& path : paths) take(path);
    for (const QString& name : parser.values(list)) {
        QString error;
        if (!ReadList(name, take, &error)) return UsageError(error);
    }
    if (!anyEntry) return UsageError(QStringLiteral("no document or folder given"));
    // A shard may hold no document of a short list; that run has nothing to do.
    if (!anyDocument)
        return UsageError(QStringLiteral("no .doc or .docx document found in the given folders"));

    // Made last, so that a usage error leaves nothing behind.
    if (parser.isSet(runFolder)) {
        const QString folder = parser.value(runFolder);
        QDir().mkpath(folder);
        if (const QString problem = DirectoryProblem("run folder", folder); !problem.isEmpty())
            return UsageError(problem);
        options.runFolder = QFileInfo(folder).absoluteFilePath();
    }

    CliParseResult result;
    result.run = true;
    result.options = std::move(options);
    return result;
}

}  // namespace dravello
