/*
 * Reads a file and decides from its first line whether it is content or a request for some
 * behaviour. Read loads the whole file through ReadBytes and yields a kind with its text; pages
 * later splits that text at form feeds.
 */
#include "TestDocument.h"

#include <windows.h>

#include <array>
#include <string_view>

namespace recording {

namespace {

bool ReadBytes(const std::wstring& path, std::string* bytes, DWORD* error) {
    // Sharing for writing lets the read succeed while another process has the file open for
    // writing.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    std::array<char, 4096> chunk{};
    DWORD read = 0;
    while (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) && read)
        bytes->append(chunk.data(), read);
    CloseHandle(file);
    return true;
}

}  // namespace

TestDocument TestDocument::Read(const std::wstring& path) {
    std::string bytes;
    DWORD error = 0;
    if (!ReadBytes(path, &bytes, &error)) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {Kind::Missing, {}};
        return {Kind::Error, "The file could not be opened."};
    }
    // Without a newline the whole file is the first line. Trailing spaces and carriage returns are
    // ignored, so CRLF files match too.
    std::string_view first = std::string_view(bytes).substr(0, bytes.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.remove_suffix(1);

    struct Request {
        std::string_view line;
        Kind kind;
    };
    static constexpr std::array<Request, 3> kRequests{
        {{"hang", Kind::Hang}, {"exit", Kind::Exit}, {"password", Kind::Password}}};
    // The whole line must match, case included: "hang on" is ordinary content.
    for (const Request& request : kRequests) {
        if (first == request.line) return {request.kind, {}};
    }
    // "error: Disk full" yields the text "Disk full".
    constexpr std::string_view kError = "error: ";
    if (first.substr(0, kError.size()) == kError)
        return {Kind::Error, std::string(first.substr(kError.size()))};
    return {Kind::Content, bytes};
}

std::vector<std::string> TestDocument::pages() const {
    std::vector<std::string> pages;
    std::size_t start = 0;
    // "a\fb" gives "a" and "b"; a trailing feed adds an empty page, and empty text gives one empty
    // page.
    for (std::size_t feed; (feed = text.find('\f', start)) != std::string::npos; start = feed + 1)
        pages.push_back(text.substr(start, feed - start));
    pages.push_back(text.substr(start));
    return pages;
}

}  // namespace recording
