#include "export/ConvertClass.h"

#include <QDir>
#include <array>
#include <optional>
#include <vector>

#include "automation/AutomationError.h"
#include "automation/ComInitialization.h"
#include "automation/DispatchDriver.h"
#include "run/MessageChannel.h"
#include "run/Messages.h"
#include "run/RunSettings.h"

namespace dravello {

namespace {

// The argument variants of an export, by name. NoPassword is the password given to Open where
// it takes one: a document that asks for a password then fails at once instead of waiting
// for someone to type it into a window that nobody sees.
enum class Value { DocumentName, PdfName, True, False, Missing, NoPassword };

// How a parameter is passed: as a string made from a path, as a plain number or boolean, or
// as one of the named variants by value or by reference.
enum class Passing { Bstr, I4, Bool, Variant, VariantRef };

struct Param {
    Passing passing;
    Value value = Value::Missing;  // Bstr: DocumentName or PdfName; Variant, VariantRef
    std::int32_t number = 0;       // I4, Bool
};

constexpr Param Bstr(Value path) {
    return {Passing::Bstr, path};
}
constexpr Param I4(std::int32_t n) {
    return {Passing::I4, Value::Missing, n};
}
constexpr Param Bool(bool b) {
    return {Passing::Bool, Value::Missing, b ? 1 : 0};
}
constexpr Param Var(Value v) {
    return {Passing::Variant, v};
}
constexpr Param Ref(Value v) {
    return {Passing::VariantRef, v};
}

std::vector<Param> Repeat(Param param, int count) {
    return std::vector<Param>(static_cast<std::size_t>(count), param);
}

std::vector<Param> Join(std::initializer_list<std::vector<Param>> parts) {
    std::vector<Param> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The three objects an export holds: the application, its document collection and the
// opened document.
enum class Target { Application, Collection, Document };

struct Call {
    Target on;
    DispId dispid;
    InvokeKind kind;
    std::vector<Param> params;
    std::optional<Target> returns = std::nullopt;  // wrapper taking the returned object
};

struct SuiteServer {
    const char* progId;
    QString (*startFailure)();
};

// One export family: its servers by suite, the protected calls, the variants cleared once
// they succeed, the closing calls made before the document and collection are released, and
// the application's Quit.
struct FamilyExport {
    std::array<SuiteServer, 2> servers;
    std::vector<Call> protectedCalls;
    std::vector<Value> clearedAfterProtected;
    std::vector<Call> closingCalls;
    Call quit;
};

using enum Value;
using enum InvokeKind;
using enum Target;

const FamilyExport& WordExport() {
    static const FamilyExport family{
        .servers = {{{"Word.Application", &Messages::CannotStartMsWord},
                     {"kWps.Application", &Messages::CannotStartWpsWord}}},
        .protectedCalls =
            {
                {Application, 0x06, PropertyGet, {}, Collection},  // Documents
                // Open: FileName, ConfirmConversions, ReadOnly, AddToRecentFiles,
                // PasswordDocument, then 11 more
                {Collection, 0x13, Method,
                 Join({{Ref(DocumentName), Ref(False), Ref(True), Ref(False), Ref(NoPassword)},
                       Repeat(Ref(Missing), 11)}),
                 Document},
                // ExportAsFixedFormat: PDF, not opened, for print, the whole document's
                // content, properties and IRM kept, bookmarks from the document's own,
                // structure tags, bitmaps for missing fonts, not PDF/A.
                {Document,
                 0x228,
                 Method,
                 {Bstr(PdfName), I4(17), Bool(false), I4(0), I4(0), I4(0), I4(0), I4(0), Bool(true),
                  Bool(true), I4(2), Bool(true), Bool(true), Bool(false), Ref(Missing)}},
            },
        .clearedAfterProtected = {DocumentName},
        .closingCalls = {{Document, 0x451, Method, Repeat(Ref(Missing), 3)}},  // Close
        .quit = {Application, 0x451, Method, Repeat(Ref(Missing), 3)},
    };
    return family;
}

const FamilyExport& SpreadsheetExport() {
    static const FamilyExport family{
        .servers = {{{"Excel.Application", &Messages::CannotStartMsExcel},
                     {"ket.Application", &Messages::CannotStartWpsExcel}}},
        .protectedCalls =
            {
                {Application, 0x22E, PropertyPut, {Bool(false)}},   // Visible
                {Application, 0x4BA, PropertyPut, {Bool(false)}},   // UserControl
                {Application, 0x23C, PropertyGet, {}, Collection},  // Workbooks
                // Open: Filename, UpdateLinks, ReadOnly, Format, Password, then 10 more
                {Collection, 0x783, Method,
                 Join({{Bstr(DocumentName), Var(Missing), Var(True), Var(Missing),
                        Var(NoPassword)},
                       Repeat(Var(Missing), 10)}),
                 Document},
                // ExportAsFixedFormat: Type PDF, Filename, Quality, IncludeDocProperties,
                // IgnorePrintAreas, From, To, OpenAfterPublish, FixedFormatExtClassPtr
                {Document, 0x9BD, Method,
                 Join(
                     {{I4(0), Var(PdfName)}, Repeat(Var(Missing), 5), {Var(False), Var(Missing)}})},
            },
        .clearedAfterProtected = {PdfName, True, False, Missing},
        .closingCalls =
            {
                {Application, 0x13C, PropertyPut, {I4(0)}},        // Calculation
                {Application, 0x13B, PropertyPut, {Bool(false)}},  // CalculateBeforeSave
                {Application, 0x157, PropertyPut, {Bool(false)}},  // DisplayAlerts
                {Collection, 0x115, Method, {}},  // Close: every workbook, without asking
            },
        .quit = {Application, 0x12E, Method, {}},
    };
    return family;
}

const FamilyExport& PresentationExport() {
    static const FamilyExport family{
        .servers = {{{"PowerPoint.Application", &Messages::CannotStartMsPpt},
                     {"kwpp.Application", &Messages::CannotStartWpsPpt}}},
        .protectedCalls =
            {
                {Application, 0x7D1, PropertyGet, {}, Collection},  // Presentations
                // Open: FileName, ReadOnly, Untitled, WithWindow (0: false)
                {Collection, 0x7D5, Method, {Bstr(DocumentName), I4(0), I4(0), I4(0)}, Document},
                // SaveAs: FileName, FileFormat PDF, EmbedTrueTypeFonts (-1: true)
                {Document, 0x7F4, Method, {Bstr(PdfName), I4(32), I4(-1)}},
            },
        .clearedAfterProtected = {},
        .closingCalls = {{Document, 0x7F7, Method, {}}},  // Close
        .quit = {Application, 0x7E5, Method, {}},
    };
    return family;
}

// No password of a document can be this: control characters cannot be typed into a password
// box.
constexpr QStringView kNoPassword = u"\u0001\u0002no password\u0003";

// Everything one export call holds.
struct ExportState {
    QString documentPath;
    QString pdfPath;
    std::array<Variant, 6> variants;         // indexed by Value
    std::array<DispatchDriver, 3> wrappers;  // indexed by Target

    // The paths go to the office in the system's own form ("C:\\...").
    ExportState(const QString& document, const QString& pdf)
        : documentPath(QDir::toNativeSeparators(document)),
          pdfPath(QDir::toNativeSeparators(pdf)),
          variants{Variant::Bstr(documentPath), Variant::Bstr(pdfPath), Variant::I2(1),
                   Variant::I2(0),                Variant::Missing(),
                   Variant::Bstr(kNoPassword.toString())} {}

    Variant& variant(Value v) { return variants[static_cast<std::size_t>(v)]; }
    DispatchDriver& wrapper(Target t) { return wrappers[static_cast<std::size_t>(t)]; }

    void ClearVariants() {
        for (Variant& v : variants) v.Clear();
    }
    void ReleaseAll() {
        for (DispatchDriver& w : wrappers) w.ReleaseDispatch();
    }
};

Variant Argument(ExportState& state, const Param& param) {
    switch (param.passing) {
        case Passing::Bstr:
            return Variant::Bstr(param.value == PdfName ? state.pdfPath : state.documentPath);
        case Passing::I4:
            return Variant::I4(param.number);
        case Passing::Bool:
            return Variant::Bool(param.number != 0);
        case Passing::Variant:
            return state.variant(param.value);
        case Passing::VariantRef:
            return Variant::Ref(state.variant(param.value));
    }
    return Variant();
}

void Perform(ExportState& state, const Call& call) {
    std::vector<Variant> args;
    args.reserve(call.params.size());
    for (const Param& param : call.params) args.push_back(Argument(state, param));
    const Variant result = state.wrapper(call.on).InvokeHelper(call.dispid, call.kind, args);
    if (call.returns) {
        if (result.type() != VT_DISPATCH || !result.object()) {
            throw AutomationError::TypeMismatch(call.dispid);
        }
        state.wrapper(*call.returns).AttachDispatch(result.object());
    }
}

// A closing call that fails is passed over: the document has been written or not by then,
// and the later closing calls (Quit above all) still let go of what the export holds.
void PerformClosing(ExportState& state, const Call& call) {
    try {
        Perform(state, call);
    } catch (...) {
    }
}

ExportOutcome Export(const FamilyExport& family, const QString& documentPath,
                     const QString& pdfPath) {
    const int suite = TheRunSettings().officeSuite;
    if (suite != 0 && suite != 1)
        return {FailureReason::ExportFailed, QStringLiteral("no office suite %1").arg(suite)};
    CoInitialize(nullptr);
    ExportState state(documentPath, pdfPath);

    const SuiteServer& server = family.servers[static_cast<std::size_t>(suite)];
    QString startError;
    if (!state.wrapper(Application)
             .CreateDispatch(QString::fromLatin1(server.progId), &startError)) {
        ShowMessage(server.startFailure());
        state.ReleaseAll();
        return {FailureReason::EngineCannotStart, startError};
    }

    ExportOutcome outcome;
    try {
        for (const Call& call : family.protectedCalls) Perform(state, call);
        for (Value v : family.clearedAfterProtected) state.variant(v).Clear();
    } catch (const AutomationError& e) {
        outcome = {e.reason() == FailureReason::None ? FailureReason::ExportFailed : e.reason(),
                   e.message()};
    } catch (...) {
        outcome = {FailureReason::ExportFailed, QStringLiteral("the export failed")};
    }
    if (outcome.reason != FailureReason::None) {
        // Nothing is shown: the document is simply not exported. The document is not closed
        // and the application not told to quit; releasing the wrappers lets go of both.
        state.ClearVariants();
        state.ReleaseAll();
        return outcome;
    }

    for (const Call& call : family.closingCalls) PerformClosing(state, call);
    state.wrapper(Document).ReleaseDispatch();
    state.wrapper(Collection).ReleaseDispatch();
    PerformClosing(state, family.quit);
    state.wrapper(Application).ReleaseDispatch();
    CoUninitialize();
    state.ClearVariants();
    return outcome;
}

// No failure of an export ever reaches the caller as an exception.
ExportOutcome ExportGuarded(const FamilyExport& family, const QString& documentPath,
                            const QString& pdfPath) {
    try {
        return Export(family, documentPath, pdfPath);
    } catch (...) {
        return {FailureReason::ExportFailed, QStringLiteral("the export failed")};
    }
}

}  // namespace

ExportOutcome ConvertClass::DocToPdf(const QString& documentPath, const QString& pdfPath) {
    return ExportGuarded(WordExport(), documentPath, pdfPath);
}

ExportOutcome ConvertClass::XlsToPdf(const QString& documentPath, const QString& pdfPath) {
    return ExportGuarded(SpreadsheetExport(), documentPath, pdfPath);
}

ExportOutcome ConvertClass::PptToPdf(const QString& documentPath, const QString& pdfPath) {
    return ExportGuarded(PresentationExport(), documentPath, pdfPath);
}

}  // namespace dravello
