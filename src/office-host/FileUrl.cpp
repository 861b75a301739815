/*
 * Decodes a file URL in one pass over the text after the scheme, giving an empty string as soon as
 * something does not fit.
 */
#include "office-host/FileUrl.h"

#include <string_view>

namespace dravello {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string LocalPathFromFileUrl(const std::string& url) {
    constexpr std::string_view kScheme = "file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string_view rest = std::string_view(url).substr(kScheme.size());
    if (rest.empty() || rest.front() != '/') return {};  // a host name: not a local file
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text: "%20" gives 2 * 16 + 0 = 32, a space, while a
        // trailing "%2" refuses the whole URL.
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0) return {};
        path += static_cast<char>(high * 16 + low);
        // Decoded characters are not read again, so "%2541" gives "%41".
        i += 2;
    }
    return path;
}

}  // namespace dravello
