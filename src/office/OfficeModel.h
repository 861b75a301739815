#pragma once

#include <optional>
#include <vector>

#include "automation/AutomationTypes.h"
#include "office/OfficeEngine.h"

namespace dravello {

// A member's id and declared parameter types.
struct MemberSignature {
    DispId dispid;
    std::vector<VarType> params;
};

// The object model one office server family offers: exactly the members the export code
// calls on the application, its document collection and an opened document.
struct OfficeModel {
    EngineFamily family;

    // Application.
    DispId collection;                      // property get: the document collection
    std::vector<MemberSignature> settings;  // property puts, accepted without effect
    MemberSignature quit;                   // method

    // Document collection.
    MemberSignature open;            // method returning the opened document
    int openPathParam;  // index of the file name among Open's parameters

    // Opened document.
    MemberSignature exportPdf;             // method writing the document in a fixed format
    int exportPathParam;                   // index of the output file name
    int exportFormatParam;                 // index of the format number
    std::int32_t pdfFormat;                // the one format number accepted: PDF
    std::optional<MemberSignature> close;  // method
};

const OfficeModel& WordProcessorModel();
const OfficeModel& SpreadsheetModel();
const OfficeModel& PresentationModel();

}  // namespace dravello
