#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <iterator>

#include "list/FolderScan.h"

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

CliParseResult UsageError(const QString& message) {
    CliParseResult result;
    result.exitCode = kExitUsage;
    result.text =
        QStringLiteral("dravello-cli: %1\nTry 'dravello-cli --help' for more information.")
            .arg(message);
    return result;
}

QString OutputDirectoryProblem(const QString& directory) {
    const QFileInfo info(directory);
    if (!info.exists())
        return QStringLiteral("output directory \"%1\" does not exist").arg(directory);
    if (!info.isDir())
        return QStringLiteral("output directory \"%1\" is not a directory").arg(directory);
    if (!info.isWritable())
        return QStringLiteral("output directory \"%1\" cannot be written").arg(directory);
    return QString();
}

}  // namespace

CliParseResult ParseCliArguments(const QStringList& arguments,
                                 const std::function<void(const CliOptions&)>& beforeDocuments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts .doc and .docx documents into one image per page. Each PATH is a document\n"
        "or a folder, whose .doc and .docx files (not those of its subfolders) are converted,\n"
        "newest first. Every run writes a new folder \"转换结果YYYYMMDDhhmmss\" in the output\n"
        "directory, with one subfolder per document.\n\n"
        "Exit status: 0 every document converted, 1 a document failed,\n"
        "2 usage error, 130 interrupted (Ctrl-C)."));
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
        "processor core; 1 converts one document, and one page, after the other).",
        "N");
    const QCommandLineOption engines(
        "engines",
        "Export on N office engines side by side (default: one per processor core, as far as "
        "the memory allows; 1 with -j 1). Each engine is a LibreOffice process of a few hundred "
        "MB; $DRAVELLO_ENGINE_MEMORY_MB caps each one's memory.",
        "N");
    const QCommandLineOption json("json",
                                  "Write a report (per document: path, status, reason, pages, "
                                  "document folder, error) to FILE as JSON.",
                                  "FILE");
    parser.addOptions({output, size, format, suite, timeout, jobs, engines, json});
    parser.addPositionalArgument("PATH", "A document, or a folder of documents.", "PATH...");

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
        !choose(format, kFormats, capture.formatText) || !choose(suite, kSuites, capture.suiteText))
        return UsageError(badChoice);

    // Options that take a whole number above 0.
    const struct {
        const QCommandLineOption& option;
        int& target;
        const char* unit;
    } counts[] = {{timeout, options.timeoutSeconds, "seconds"},
                  {jobs, options.jobs, "threads"},
                  {engines, options.engines, "engines"}};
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

    const QString outputDirectory = parser.isSet(output) ? parser.value(output) : ".";
    if (const QString problem = OutputDirectoryProblem(outputDirectory); !problem.isEmpty())
        return UsageError(problem);
    capture.outputDirectory = QFileInfo(outputDirectory).absoluteFilePath();

    if (parser.isSet(json)) {
        options.jsonPath = QFileInfo(parser.value(json)).absoluteFilePath();
        if (!QFileInfo(QFileInfo(options.jsonPath).path()).isDir())
            return UsageError(QStringLiteral("the folder of the report file \"%1\" does not exist")
                                  .arg(parser.value(json)));
    }

    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty()) return UsageError(QStringLiteral("no document or folder given"));
    if (beforeDocuments) beforeDocuments(options);
    QSet<QString> seen;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            return UsageError(QStringLiteral("\"%1\": no such file or folder").arg(path));
        QStringList found;
        if (info.isDir())
            ScanFolderForDocuments(info.absoluteFilePath(), found);
        else
            found << info.absoluteFilePath();
        for (const QString& document : found) {
            if (seen.contains(document)) continue;
            seen.insert(document);
            capture.listPaths << document;
        }
    }
    if (capture.listPaths.isEmpty())
        return UsageError(QStringLiteral("no .doc or .docx document found in the given folders"));

    CliParseResult result;
    result.run = true;
    result.options = std::move(options);
    return result;
}

}  // namespace dravello
