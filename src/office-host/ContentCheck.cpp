#include "office-host/ContentCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

#include "office/EngineProtocol.h"

namespace dravello {

namespace {

// Extensions of the office formats the engine reads with a format filter of its own.
constexpr std::array<std::string_view, 35> kOfficeExtensions = {
    "doc",  "dot",  "docx", "docm", "dotx", "dotm", "rtf", "wps", "wpt",  "xls",  "xlt",  "xlsx",
    "xlsm", "xltx", "xltm", "xlsb", "et",   "ett",  "ppt", "pot", "pps",  "pptx", "pptm", "potx",
    "ppsx", "ppsm", "dps",  "odt",  "ott",  "ods",  "ots", "odp", "fodt", "fods", "fodp"};

// How documents of those formats begin: ZIP (OOXML, ODF), the OLE2 compound file (binary
// Office, WPS, encrypted OOXML), RTF, early Word and Excel binaries. Markup (HTML or XML
// saved under an office name) is recognised separately.
constexpr std::array<std::string_view, 9> kSignatures = {
    std::string_view("PK\x03\x04", 4),
    std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
    std::string_view("{\\rtf", 5),
    std::string_view("\x31\xBE\x00\x00", 4),
    std::string_view("\xDB\xA5", 2),
    std::string_view("\x9B\xA5", 2),
    std::string_view("\x09\x00\x04\x00", 4),
    std::string_view("\x09\x02", 2),
    std::string_view("\x09\x04", 2)};

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool StartsWithMarkup(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    const auto first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '<';
}

}  // namespace

Refusal RefusalBeforeLoad(const std::string& path) {
    namespace proto = engine_protocol;
    std::ifstream file(path, std::ios::binary);
    if (!file) return {proto::kUnreadable, "cannot open the file"};
    std::string head(512, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    if (head.empty()) return {proto::kNotItsKind, "the file is empty"};

    const std::string extension = LowerExtension(path);
    if (std::find(kOfficeExtensions.begin(), kOfficeExtensions.end(), extension) ==
        kOfficeExtensions.end()) {
        return {};
    }
    const std::string_view view(head);
    for (const auto signature : kSignatures) {
        if (view.substr(0, signature.size()) == signature) return {};
    }
    if (StartsWithMarkup(view)) return {};
    return {proto::kNotItsKind,
            "not a ." + extension + " document (the engine would read it as plain text)"};
}

}  // namespace dravello
