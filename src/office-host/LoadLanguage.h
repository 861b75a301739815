#pragma once

#include <string>

namespace dravello {

// The language every load is given (a BCP 47 tag such as "zh-CN"), so that the engine lays
// pages out as the office's own command line does on this machine. LibreOfficeKit fixes its
// locale at en-US when it starts, and the locale decides the default paper of a document
// that names none (a spreadsheet without a page setup, a generated Word file): Letter for
// en-US, A4 for most others. The command line takes the locale from the environment
// (LC_ALL, LC_CTYPE, LANG) instead, and under the C or POSIX locale the paper from LC_PAPER.
std::string LoadLanguageTag();

// The tag of a locale name ("zh_CN.UTF-8" gives "zh-CN"); empty for "C", "POSIX" and their
// variants, which name no language.
std::string LanguageTagOfLocale(const std::string& locale);

}  // namespace dravello
