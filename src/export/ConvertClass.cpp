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
    // A setting of the application itself: made only on an application this program started,
    // never on the user's own.
    bool setsApplication = false;
};

// A property of the application set by its name, for members that not every suite has: a
// suite without it is driven all the same.
struct NamedSetting {
    const char* name;
    Param value;  // I4 or Bool
};

struct SuiteServer {
    const char* progId;
    QString (*startFailure)();
};

// One export family: its servers by suite; the settings that keep an application this program
// started from showing dialogs that nobody would see, made right after its creation; the
// protected calls, the variants cleared once they succeed; the closing: the application's
// settings made before it is let go of, the close of the opened document (without saving),
// the application's Quit, and the settings that hand an application over to the user when it
// holds documents the export did not open.
struct FamilyExport {
    std::array<SuiteServer, 2> servers;
    std::vector<NamedSetting> setUp;
    std::vector<Call> protectedCalls;
    std::vector<Value> clearedAfterProtected;
    std::vector<Call> closingSettings;
    Call closeDocument;
    Call quit;
    std::vector<NamedSetting> handOver;
};

using enum Value;
using enum InvokeKind;
using enum Target;

// Every office started through automation runs the macros of the documents it opens unless
// told not to (3: force disabled).
constexpr NamedSetting kMacrosOff{"AutomationSecurity", I4(3)};

const FamilyExport& WordExport() {
    static const FamilyExport family{
        .servers = {{{"Word.Application", &Messages::CannotStartMsWord},
                     {"kWps.Application", &Messages::CannotStartWpsWord}}},
        .setUp = {kMacrosOff, {"DisplayAlerts", I4(0)}},  // 0: no alerts
        .protectedCalls =
            {
                {Application, 0x06, PropertyGet, {}, Collection},  // Documents
                // Open: FileName, ConfirmConversions, ReadOnly, AddToRecentFiles,
                // PasswordDocument, 7 more, OpenAndRepair, DocumentDirection,
                // NoEncodingDialog, XMLTransform
                {Collection, 0x13, Method,
                 Join({{Ref(DocumentName), Ref(False), Ref(True), Ref(False), Ref(NoPassword)},
                       Repeat(Ref(Missing), 7),
                       {Ref(False), Ref(Missing), Ref(True), Ref(Missing)}}),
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
        .closingSettings = {},
        // Close and Quit: SaveChanges 0 (do not save), OriginalFormat, RouteDocument
        .closeDocument = {Document, 0x451, Method, {Ref(False), Ref(Missing), Ref(Missing)}},
        .quit = {Application, 0x451, Method, {Ref(False), Ref(Missing), Ref(Missing)}},
        .handOver = {{"Visible", Bool(true)}},
    };
    return family;
}

const FamilyExport& SpreadsheetExport() {
    static const FamilyExport family{
        .servers = {{{"Excel.Application", &Messages::CannotStartMsExcel},
                     {"ket.Application", &Messages::CannotStartWpsExcel}}},
        // (Alerts off does not cover the question how to update links.)
        .setUp = {kMacrosOff,
                  {"DisplayAlerts", Bool(false)},
                  {"AskToUpdateLinks", Bool(false)}},
        .protectedCalls =
            {
                {Application, 0x22E, PropertyPut, {Bool(false)}, {}, true},  // Visible
                {Application, 0x4BA, PropertyPut, {Bool(false)}, {}, true},  // UserControl
                {Application, 0x23C, PropertyGet, {}, Collection},         // Workbooks
                // Open: Filename, UpdateLinks (0: none), ReadOnly, Format, Password, then 10
                // more
                {Collection, 0x783, Method,
                 Join({{Bstr(DocumentName), Var(False), Var(True), Var(Missing),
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
        .closingSettings =
            {
                {Application, 0x13C, PropertyPut, {I4(0)}, {}, true},        // Calculation
                {Application, 0x13B, PropertyPut, {Bool(false)}, {}, true},  // CalculateBeforeSave
                {Application, 0x157, PropertyPut, {Bool(false)}, {}, true},  // DisplayAlerts
            },
        // Close of the export's own workbook only: SaveChanges false
        .closeDocument = {Document, 0x115, Method, {Bool(false)}},
        .quit = {Application, 0x12E, Method, {}},
        .handOver = {{"Visible", Bool(true)}, {"UserControl", Bool(true)}},
    };
    return family;
}

const FamilyExport& PresentationExport() {
    static const FamilyExport family{
        .servers = {{{"PowerPoint.Application", &Messages::CannotStartMsPpt},
                     {"kwpp.Application", &Messages::CannotStartWpsPpt}}},
        .setUp = {kMacrosOff, {"DisplayAlerts", I4(1)}},  // 1: no alerts
        .protectedCalls =
            {
                {Application, 0x7D1, PropertyGet, {}, Collection},  // Presentations
                // Open: FileName, ReadOnly (-1: true, so that no owner file is written beside
                // the user's document), Untitled, WithWindow (0: false)
                {Collection, 0x7D5, Method, {Bstr(DocumentName), I4(-1), I4(0), I4(0)}, Document},
                // SaveAs: FileName, FileFormat PDF, EmbedTrueTypeFonts (-1: true)
                {Document, 0x7F4, Method, {Bstr(PdfName), I4(32), I4(-1)}},
            },
        .clearedAfterProtected = {},
        .closingSettings = {},
        .closeDocument = {Document, 0x7F7, Method, {}},  // Close
        .quit = {Application, 0x7E5, Method, {}},
        .handOver = {{"Visible", I4(-1)}},  // (three-state: -1 true)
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

// Sets each of `settings` that the application has; one that fails is passed over.
void SetByName(ExportState& state, const std::vector<NamedSetting>& settings) {
    for (const NamedSetting& setting : settings) {
        try {
            state.wrapper(Application)
                .InvokeByName(QLatin1String(setting.name), PropertyPut,
                              {Argument(state, setting.value)});
        } catch (...) {
        }
    }
}

// How many documents the collection holds, where it can tell.
std::optional<int> DocumentsOpen(ExportState& state) {
    try {
        const std::optional<Variant> count =
            state.wrapper(Collection).InvokeByName(QStringLiteral("Count"), PropertyGet);
        if (count && count->type() == VT_I4) return count->i4();
        if (count && count->type() == VT_I2) return count->i2();
    } catch (...) {
    }
    return std::nullopt;
}

// Lets go of everything the export holds, whether its protected calls succeeded or not: the
// opened document is closed without saving; an application this program started is told to
// quit once no export of this program uses it, unless it holds documents that this export did
// not open (a user's document that landed in it): then it is shown and left to the user. An
// application the user runs keeps its settings and is never told to quit.
void CloseExport(ExportState& state, const FamilyExport& family, bool started) {
    if (started) {
        for (const Call& call : family.closingSettings) PerformClosing(state, call);
    }
    if (state.wrapper(Document).object()) PerformClosing(state, family.closeDocument);
    state.wrapper(Document).ReleaseDispatch();
    const std::optional<int> othersOpen = DocumentsOpen(state);
    state.wrapper(Collection).ReleaseDispatch();
    Dispatch* application = state.wrapper(Application).object();
    if (application->LastExportLeaves() && started) {
        if (othersOpen.value_or(0) > 0) {
            SetByName(state, family.handOver);
            application->HandToUser();
        } else {
            PerformClosing(state, family.quit);
        }
    }
    state.wrapper(Application).ReleaseDispatch();
}

ExportOutcome Export(const FamilyExport& family, const QString& documentPath,
                     const QString& pdfPath) {
    const int suite = TheRunSettings().officeSuite;
    if (suite != 0 && suite != 1)
        return {FailureReason::ExportFailed, QStringLiteral("no office suite %1").arg(suite)};
    // The thread's apartment is left again only where it was entered.
    const bool entered = CoInitialize(nullptr) >= 0;
    ExportState state(documentPath, pdfPath);

    const SuiteServer& server = family.servers[static_cast<std::size_t>(suite)];
    QString startError;
    ExportOutcome startOutcome{FailureReason::EngineCannotStart, QString()};
    try {
        if (state.wrapper(Application)
                .CreateDispatch(QString::fromLatin1(server.progId), &startError))
            startOutcome = {};
    } catch (const AutomationError& e) {
        // Not the suite's failure (the run was stopped while it started): nothing is shown.
        startOutcome = {e.reason(), e.message()};
    }
    if (startOutcome.reason != FailureReason::None) {
        if (startOutcome.reason == FailureReason::EngineCannotStart) {
            ShowMessage(server.startFailure());
            startOutcome.error = startError;
        }
        state.ReleaseAll();
        if (entered) CoUninitialize();
        return startOutcome;
    }
    const bool started = state.wrapper(Application).object()->StartedByThisProgram();
    if (started) SetByName(state, family.setUp);

    ExportOutcome outcome;
    try {
        for (const Call& call : family.protectedCalls) {
            if (started || !call.setsApplication) Perform(state, call);
        }
        for (Value v : family.clearedAfterProtected) state.variant(v).Clear();
    } catch (const AutomationError& e) {
        outcome = {e.reason() == FailureReason::None ? FailureReason::ExportFailed : e.reason(),
                   e.message()};
    } catch (...) {
        outcome = {FailureReason::ExportFailed, QStringLiteral("the export failed")};
    }
    // Nothing is shown for a failed document: it is simply not exported. It is closed all the
    // same, and its application quit, so that no hidden office stays behind holding it.
    CloseExport(state, family, started);
    state.ClearVariants();
    if (entered) CoUninitialize();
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
