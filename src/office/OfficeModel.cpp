/*
 * Holds, as constant tables, the member ids and parameter types by which a word processor, a
 * spreadsheet and a presentation program are called. Each function builds its table on the first
 * call and then returns the same object, so a reference to it stays good until the program ends.
 * The path and format indexes in a table count from 0 into the parameter list beside them, so a
 * change to a list's order must change them too.
 */
#include "office/OfficeModel.h"

namespace dravello {

namespace {

std::vector<VarType> Repeat(VarType type, int count) {
    return std::vector<VarType>(static_cast<std::size_t>(count), type);
}

// `head` is taken by value and grown: one VT_BSTR joined with fourteen VT_VARIANT makes a list of
// fifteen types, the string first.
std::vector<VarType> Join(std::vector<VarType> head, const std::vector<VarType>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Both bits count when types are compared: a parameter declared this way does not match a variant
// passed by value.
constexpr VarType kVariantRef = VT_BYREF | VT_VARIANT;

}  // namespace

// Quit and close carry the same id and parameters. They do not clash, because one is a member of
// the application and the other of an opened document.
const OfficeModel& WordProcessorModel() {
    static const OfficeModel model{
        .family = EngineFamily::Text,
        .collection = 0x06,  // Documents
        .settings = {},
        .quit = {0x451, Repeat(kVariantRef, 3)},  // SaveChanges, OriginalFormat, RouteDocument
        .open = {0x13, Repeat(kVariantRef, 16)},
        .openPathParam = 0,
        // OutputFileName, ExportFormat, OpenAfterExport, OptimizeFor, Range, From, To, Item,
        // IncludeDocProps, KeepIRM, CreateBookmarks, DocStructureTags, BitmapMissingFonts,
        // UseISO19005_1, FixedFormatExtClassPtr
        .exportPdf = {0x228,
                      {VT_BSTR, VT_I4, VT_BOOL, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BOOL,
                       VT_I4, VT_BOOL, VT_BOOL, VT_BOOL, kVariantRef}},
        .exportPathParam = 0,
        .exportFormatParam = 1,
        .pdfFormat = 17,
        .close = MemberSignature{0x451, Repeat(kVariantRef, 3)},
    };
    return model;
}

// The export takes the format before the path, the reverse of the other two models, hence path
// index 1 and format index 0. The path is declared VT_VARIANT here, so matching the signature does
// not yet prove that it holds a string.
const OfficeModel& SpreadsheetModel() {
    static const OfficeModel model{
        .family = EngineFamily::Spreadsheet,
        .collection = 0x23C,  // Workbooks
        // Visible, UserControl, Calculation, CalculateBeforeSave, DisplayAlerts
        .settings = {{0x22E, {VT_BOOL}},
                     {0x4BA, {VT_BOOL}},
                     {0x13C, {VT_I4}},
                     {0x13B, {VT_BOOL}},
                     {0x157, {VT_BOOL}}},
        .quit = {0x12E, {}},
        .open = {0x783, Join({VT_BSTR}, Repeat(VT_VARIANT, 14))},
        .openPathParam = 0,
        // Type, then Filename, Quality, IncludeDocProperties, IgnorePrintAreas, From, To,
        // OpenAfterPublish, FixedFormatExtClassPtr
        .exportPdf = {0x9BD, Join({VT_I4}, Repeat(VT_VARIANT, 8))},
        .exportPathParam = 1,
        .exportFormatParam = 0,
        .pdfFormat = 0,
        .close = MemberSignature{0x115, {VT_BOOL}},  // SaveChanges
    };
    return model;
}

// Its PDF export is the general save call with format number 32. The empty lists of quit and close
// mean that they take no arguments.
const OfficeModel& PresentationModel() {
    static const OfficeModel model{
        .family = EngineFamily::Presentation,
        .collection = 0x7D1,  // Presentations
        .settings = {},
        .quit = {0x7E5, {}},
        .open = {0x7D5,
                 {VT_BSTR, VT_I4, VT_I4, VT_I4}},  // FileName, ReadOnly, Untitled, WithWindow
        .openPathParam = 0,
        .exportPdf = {0x7F4, {VT_BSTR, VT_I4, VT_I4}},  // SaveAs: FileName, FileFormat, EmbedFonts
        .exportPathParam = 0,
        .exportFormatParam = 1,
        .pdfFormat = 32,
        .close = MemberSignature{0x7F7, {}},
    };
    return model;
}

}  // namespace dravello
