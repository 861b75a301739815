#pragma once

#include "office/OfficeModel.h"
#include "office/ServerObject.h"

namespace dravello {

// A document opened in the engine: it exports itself as PDF and closes. The engine document
// is closed at the latest when the last reference to this object goes.
class OfficeDocument : public ServerObject {
  public:
    OfficeDocument(const OfficeModel& model, int engineHandle);
    ~OfficeDocument() override;

    void Close();

  private:
    Variant ExportPdf(std::span<const Variant> args);

    const OfficeModel& m_model;
    int m_handle;
};

}  // namespace dravello
