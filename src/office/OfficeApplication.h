#pragma once

#include <memory>

#include "office/DocumentCollection.h"

namespace dravello {

// The application object of an office server: hands out its document collection, accepts
// the model's settings, and on Quit closes what it opened. Quit lets go of the application
// only; the engine stays warm for the next one.
class OfficeApplication : public ServerObject {
  public:
    explicit OfficeApplication(const OfficeModel& model);

    // Starts the engine if needed and makes an application; throws AutomationError (saying
    // why) when the engine cannot be started.
    static std::shared_ptr<OfficeApplication> Create(const OfficeModel& model);

  private:
    std::shared_ptr<DocumentCollection> m_documents;
};

}  // namespace dravello
