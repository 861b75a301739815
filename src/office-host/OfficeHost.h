#pragma once

#include <map>
#include <memory>
#include <string>

namespace lok {
class Office;
class Document;
}  // namespace lok

namespace dravello {

// The request handler of the dravello-office helper: owns the engine and the documents
// it has loaded, and turns one request line into one answer line (without the '\n').
class OfficeHost {
  public:
    explicit OfficeHost(lok::Office* office);
    ~OfficeHost();

    std::string handle(const std::string& request);

  private:
    std::string load(const std::string& family, const std::string& url);
    std::string exportPdf(const std::string& handle, const std::string& url);
    std::string close(const std::string& handle);
    std::string lastEngineError();

    lok::Office* m_office;
    std::map<int, std::unique_ptr<lok::Document>> m_documents;
    int m_nextHandle = 1;
};

}  // namespace dravello
