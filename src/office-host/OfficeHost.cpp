#include "office-host/OfficeHost.h"

#include <unistd.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <cstring>
#include <fstream>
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

std::string ErrorAnswer(const char* reason, std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return std::string(proto::kError) + " " + reason + " " + text;
}

// The test-only switches: stop answering, once, when the named file exists (and, if it names
// a document, when that document is loaded); refuse every load as unreadable.
void HangIfAsked(const std::string& path) {
    const char* hangFile = getenv(proto::kHangFileVariable);
    if (!hangFile || *hangFile == '\0') return;
    std::ifstream file(hangFile);
    if (!file) return;
    std::string name;
    std::getline(file, name);
    const std::string fileName = path.substr(path.rfind('/') + 1);
    if (!name.empty() && name != fileName) return;
    unlink(hangFile);
    for (;;) pause();
}

bool RefuseLoadsForTests() {
    const char* refuse = getenv(proto::kRefuseLoadsVariable);
    return refuse && std::strcmp(refuse, "1") == 0;
}

// Document macros run only when a load asks for it, which these never do; the engine resets
// the macro security level at every load unless told, so the profile's highest level is
// passed again. In batch mode any dialog the engine would raise is cancelled at once instead
// of waiting for an answer nobody gives. Links stay as they are by the profile's settings.
// The PDF export's settings beside the profile's: LibreOfficeKit exports a document's
// comments as PDF annotations, which the office's own command line does not (its settings
// say not to), and whose note icons a PDF renderer draws over the text.
constexpr char kExportOptions[] = R"({"ExportNotes":{"type":"boolean","value":"false"}})";

std::string LoadOptions(const std::string& languageTag) {
    return "Batch=true,MacroSecurityLevel=3,Language=" + languageTag;
}

}  // namespace

OfficeHost::OfficeHost(lok::Office* office, const std::string& languageTag)
    : m_office(office), m_loadOptions(LoadOptions(languageTag)) {
    // A load that needs a password is told of it (and given none), so that it can be told
    // apart from a damaged file; one that needs a password only to be edited opens read-only.
    m_office->registerCallback(&OfficeHost::OnEngineCallback, this);
    m_office->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD |
                                  LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY);
}

OfficeHost::~OfficeHost() = default;

void OfficeHost::OnEngineCallback(int type, const char*, void* data) {
    auto* host = static_cast<OfficeHost*>(data);
    if (type != LOK_CALLBACK_DOCUMENT_PASSWORD && type != LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY)
        return;
    if (type == LOK_CALLBACK_DOCUMENT_PASSWORD) host->m_passwordAsked = true;
    host->m_office->setDocumentPassword(host->m_loadingUrl.c_str(), nullptr);
}

std::string OfficeHost::handle(const std::string& request) {
    std::istringstream words(request);
    std::string verb, first, second;
    words >> verb >> first >> second;
    if (verb == proto::kLoad && !second.empty()) return load(first, second);
    if (verb == proto::kExport && !second.empty()) return exportPdf(first, second);
    if (verb == proto::kClose && !first.empty()) return close(first);
    return ErrorAnswer(proto::kExportFailed, "unknown request: " + verb);
}

std::string OfficeHost::load(const std::string& family, const std::string& url) {
    const std::string path = LocalPathFromFileUrl(url);
    HangIfAsked(path);
    if (path.empty()) return ErrorAnswer(proto::kUnreadable, "not a local file URL: " + url);
    const Refusal refusal = RefusalBeforeLoad(path);
    if (!refusal.reason.empty()) return ErrorAnswer(refusal.reason.c_str(), refusal.text);
    if (RefuseLoadsForTests()) return ErrorAnswer(proto::kUnreadable, "refused by the test switch");

    m_loadingUrl = url;
    m_passwordAsked = false;
    std::unique_ptr<lok::Document> document(
        m_office->documentLoad(url.c_str(), m_loadOptions.c_str()));
    if (!document) {
        if (m_passwordAsked) return ErrorAnswer(proto::kPassword, "the document needs a password");
        return ErrorAnswer(proto::kUnreadable, "cannot load: " + lastEngineError());
    }
    const char* detected = FamilyName(document->getDocumentType());
    if (family != detected) {
        return ErrorAnswer(proto::kNotItsKind, std::string("the engine reads this file as ") +
                                                   detected + ", not as " + family);
    }
    const int handle = m_nextHandle++;
    m_documents[handle] = std::move(document);
    return std::string(proto::kOk) + " " + std::to_string(handle) + " " + detected;
}

std::string OfficeHost::exportPdf(const std::string& handle, const std::string& url) {
    const auto found = m_documents.find(atoi(handle.c_str()));
    if (found == m_documents.end())
        return ErrorAnswer(proto::kExportFailed, "no document " + handle);
    if (LocalPathFromFileUrl(url).empty())
        return ErrorAnswer(proto::kExportFailed, "not a local file URL: " + url);
    if (!found->second->saveAs(url.c_str(), "pdf", kExportOptions)) {
        return ErrorAnswer(proto::kExportFailed, "export failed: " + lastEngineError());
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
