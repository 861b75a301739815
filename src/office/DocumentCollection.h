#pragma once

#include <memory>
#include <vector>

#include "office/OfficeDocument.h"

namespace dravello {

// The application's documents (workbooks, presentations): opens a file in the engine, and
// closes every document it opened when the application quits.
class DocumentCollection : public ServerObject {
  public:
    explicit DocumentCollection(const OfficeModel& model);

    // Closes every document opened here that is still alive.
    void CloseAll();

  private:
    Variant Open(std::span<const Variant> args);

    const OfficeModel& m_model;
    std::vector<std::weak_ptr<OfficeDocument>> m_opened;
};

}  // namespace dravello
