#pragma once

#include <string>
#include <vector>

namespace recording {

// A test document: a small UTF-8 text file under an office document's name. Its first line
// may ask the server for a behaviour; otherwise its text is the content, form feeds
// separating the pages.
struct TestDocument {
    enum class Kind {
        Content,   // pages to export
        Missing,   // no such file
        Error,     // "error: <description>": Open raises the description
        Hang,      // "hang": Open never answers
        Exit,      // "exit": the process ends in the middle of Open
        Password,  // "password": the document is protected
    };
    Kind kind = Kind::Content;
    std::string text;  // the content, or an error's description

    static TestDocument Read(const std::wstring& path);
    // The content's pages, at least one.
    std::vector<std::string> pages() const;
};

}  // namespace recording
