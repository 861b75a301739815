#include "office-host/LoadLanguage.h"

#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>

namespace dravello {

namespace {

// The locale the office takes for its language: the first of these that is set.
std::string EnvironmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

// Whether the paper of the environment's LC_PAPER is US Letter (glibc keeps it in mm).
bool SystemPaperIsLetter() {
    if (!std::setlocale(LC_PAPER, "")) return false;
    // A number item comes back in the low bits of the pointer.
    const auto millimetres = [](nl_item item) {
        return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(nl_langinfo(item)));
    };
    const bool letter =
        millimetres(_NL_PAPER_WIDTH) == 216u && millimetres(_NL_PAPER_HEIGHT) == 279u;
    std::setlocale(LC_PAPER, "C");
    return letter;
}

}  // namespace

std::string LanguageTagOfLocale(const std::string& locale) {
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

std::string LoadLanguageTag() {
    const std::string tag = LanguageTagOfLocale(EnvironmentLocale());
    if (!tag.empty()) return tag;
    // No language chosen: the command line formats as en-US but takes the paper from
    // LC_PAPER (A4 in the C locale). No tag gives both; the paper decides the pages, so an A4
    // machine gets the English locale whose default paper is A4.
    return SystemPaperIsLetter() ? "en-US" : "en-GB";
}

}  // namespace dravello
