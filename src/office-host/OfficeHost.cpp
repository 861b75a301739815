#include "office-host/OfficeHost.h"

#include <unistd.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <iterator>
#include <sstream>

#include "office-host/ContentCheck.h"
#include "office-host/FileUrl.h"
#include "office/EngineProtocol.h"

namespace dravello {

namespace proto = engine_protocol;

namespace {

// The engine's document types (text, spreadsheet, presentation, drawing, in the order of
// its LOK_DOCTYPE values) by protocol name.
constexpr const char* kFamilyNames[] = {proto::kText, proto::kSpreadsheet, proto::kPresentation,
                                        proto::kDrawing};

const char* FamilyName(int documentType) {
    const bool known =
        documentType >= 0 && documentType < static_cast<int>(std::size(kFamilyNames));
    return known ? kFamilyNames[documentType] : proto::kOther;
}

std::string ErrorAnswer(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return std::string(proto::kError) + " " + text;
}

// The test-only switch: stop answering, once, when the named file exists.
void HangIfAsked() {
    const char* hangFile = getenv(proto::kHangFileVariable);
    if (!hangFile || *hangFile == '\0' || access(hangFile, F_OK) != 0) return;
    unlink(hangFile);
    for (;;) pause();
}

constexpr char kLoadOptions[] = "Batch=true,MacroSecurityLevel=3";

}  // namespace

OfficeHost::OfficeHost(lok::Office* office) : m_office(office) {}

OfficeHost::~OfficeHost() = default;

std::string OfficeHost::handle(const std::string& request) {
    std::istringstream words(request);
    std::string verb, first, second;
    words >> verb >> first >> second;
    if (verb == proto::kLoad && !second.empty()) return load(first, second);
    if (verb == proto::kExport && !second.empty()) return exportPdf(first, second);
    if (verb == proto::kClose && !first.empty()) return close(first);
    return ErrorAnswer("unknown request: " + verb);
}

std::string OfficeHost::load(const std::string& family, const std::string& url) {
    HangIfAsked();
    const std::string path = LocalPathFromFileUrl(url);
    if (path.empty()) return ErrorAnswer("not a local file URL: " + url);
    const std::string refusal = RefusalBeforeLoad(path);
    if (!refusal.empty()) return ErrorAnswer(refusal);

    // The engine runs document macros only when a load asks for it, which this one never
    // does; it also resets the macro security level at every load unless told, so the
    // profile's highest level is passed again. In batch mode any dialog the engine would
    // raise is cancelled at once instead of waiting for an answer nobody gives. Links stay
    // as they are by the profile's settings.
    std::unique_ptr<lok::Document> document(m_office->documentLoad(url.c_str(), kLoadOptions));
    if (!document) return ErrorAnswer("cannot load: " + lastEngineError());
    const char* detected = FamilyName(document->getDocumentType());
    if (family != detected) {
        return ErrorAnswer(std::string("the engine reads this file as ") + detected + ", not as " +
                           family);
    }
    const int handle = m_nextHandle++;
    m_documents[handle] = std::move(document);
    return std::string(proto::kOk) + " " + std::to_string(handle) + " " + detected;
}

std::string OfficeHost::exportPdf(const std::string& handle, const std::string& url) {
    const auto found = m_documents.find(atoi(handle.c_str()));
    if (found == m_documents.end()) return ErrorAnswer("no document " + handle);
    if (LocalPathFromFileUrl(url).empty()) return ErrorAnswer("not a local file URL: " + url);
    if (!found->second->saveAs(url.c_str(), "pdf")) {
        return ErrorAnswer("export failed: " + lastEngineError());
    }
    return proto::kOk;
}

std::string OfficeHost::close(const std::string& handle) {
    m_documents.erase(atoi(handle.c_str()));
    return proto::kOk;
}

std::string OfficeHost::lastEngineError() {
    char* error = m_office->getError();
    std::string text = error && *error ? error : "no reason given";
    if (error) m_office->freeError(error);
    return text;
}

}  // namespace dravello
