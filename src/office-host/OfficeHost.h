#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace lok {
class Office;
class Document;
}  // namespace lok

namespace dravello {

// The request handler of the dravello-office helper: owns the engine and the documents
// it has loaded, and turns one request line into one answer line (without the '\n'). Every
// load is given `languageTag` (LoadLanguageTag()).
class OfficeHost {
  public:
    OfficeHost(lok::Office* office, const std::string& languageTag);
    ~OfficeHost();

    std::string handle(const std::string& request);

  private:
    static void OnEngineCallback(int type, const char* payload, void* host);

    std::string load(const std::string& family, const std::string& url);
    std::string exportPdf(const std::string& handle, const std::string& url);
    std::string close(const std::string& handle);
    std::string lastEngineError();

    lok::Office* m_office;
    const std::string m_loadOptions;
    std::map<int, std::unique_ptr<lok::Document>> m_documents;
    int m_nextHandle = 1;
    std::string m_loadingUrl;                  // the document being loaded
    std::atomic<bool> m_passwordAsked{false};  // its load asked for a password
};

}  // namespace dravello
