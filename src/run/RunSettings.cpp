#include "run/RunSettings.h"

#include <QDir>
#include <QFileInfo>

#include "run/OutputLayout.h"

namespace dravello {

namespace {

struct TextToInt {
    const char16_t* text;
    int value;
};

constexpr TextToInt kSuites[] = {{u"WPS", 1}, {u"MS Office", 0}};

struct SizeButtonLevel {
    SizeButton button;
    int level;
};
// The checked size button -> size level, in the order the buttons are tested. Which button
// is checked counts, not its caption, which the desktop may decorate (a keyboard accelerator).
constexpr SizeButtonLevel kSizeButtons[] = {
    {SizeButton::Large, 3}, {SizeButton::Medium, 2}, {SizeButton::Small, 1}};

struct TextToExtension {
    const char16_t* text;
    const char* extension;
};
constexpr TextToExtension kFormats[] = {{u"JPG", ".jpg"}, {u"PNG", ".png"}, {u"BMP", ".bmp"}};

template <typename Table, typename Value, typename Convert>
void Lookup(const Table& table, const QString& text, Value& target, Convert convert) {
    for (const auto& row : table) {
        if (text == QString::fromUtf16(row.text)) {
            target = convert(row);
            return;
        }
    }
}

}  // namespace

RunSettings& TheRunSettings() {
    static RunSettings settings;
    return settings;
}

void CaptureRunSettings(RunSettings& settings, const RunCaptureInput& input,
                        const QString& runFolderName) {
    // Paths as Qt writes them, with "/" (on Windows they may come with "\\" from the user).
    settings.documentPaths.clear();
    for (const QString& path : input.listPaths)
        settings.documentPaths << QDir::fromNativeSeparators(path);
    for (const SizeButtonLevel& row : kSizeButtons)
        if (row.button == input.checkedSizeButton) settings.imageSizeLevel = row.level;
    Lookup(kFormats, input.formatText, settings.imageExtension,
           [](const TextToExtension& row) { return QString::fromLatin1(row.extension); });
    Lookup(kSuites, input.suiteText, settings.officeSuite,
           [](const TextToInt& row) { return row.value; });
    settings.runFolder =
        QDir::fromNativeSeparators(input.outputDirectory) + kPathSeparator + runFolderName;
}

void CreateRunFolder(const QString& runFolder) {
    if (!QFileInfo(runFolder).isDir()) QDir().mkdir(runFolder);
}

}  // namespace dravello
