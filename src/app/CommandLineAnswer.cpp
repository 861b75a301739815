/*
 * Compares the arguments in order with a small table, which pairs both spellings of an option with
 * the function that builds its text, and returns the text of the first match.
 */
#include "app/CommandLineAnswer.h"

namespace dravello {

namespace {

// The folder name in Chinese makes these bytes UTF-8, so HelpText must decode them as such.
constexpr char kHelpText[] =
    "Usage: dravello [Qt options]\n"
    "Opens the Dravello window, which converts batches of .doc and .docx documents (and,\n"
    "picked by hand, spreadsheets and presentations) into one image per page: JPG, PNG or\n"
    "BMP at 72, 144 or 216 pixels per inch. Every run writes a new folder\n"
    "\"转换结果YYYYMMDDhhmmss\" in the chosen output directory, with one subfolder per\n"
    "document. The interface is in Chinese. One window per user: starting the program again\n"
    "brings the open window to the front. dravello-cli runs the same conversion from a\n"
    "terminal.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays help on commandline options.\n"
    "  -v, --version  Displays version information.\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted too.\n";

QString HelpText() {
    return QString::fromUtf8(kHelpText);
}

QString VersionText() {
    // The literals are joined at compile time, so DRAVELLO_VERSION must itself be a string
    // literal.
    return QStringLiteral("dravello " DRAVELLO_VERSION "\n");
}

struct Request {
    const char* longName;
    const char* shortName;
    QString (*answer)();
};

constexpr Request kRequests[] = {{"--help", "-h", HelpText}, {"--version", "-v", VersionText}};

}  // namespace

std::optional<QString> CommandLineAnswer(const QStringList& arguments) {
    // The earliest option wins: `dravello -v --help` gives the version. An empty list simply skips
    // the loop.
    for (const QString& argument : arguments.mid(1)) {
        // Later arguments are not options: `dravello -- --help` yields nullopt.
        if (argument == u"--") break;
        for (const Request& request : kRequests)
            if (argument == QLatin1String(request.longName) ||
                argument == QLatin1String(request.shortName))
                return request.answer();
    }
    return std::nullopt;
}

}  // namespace dravello
