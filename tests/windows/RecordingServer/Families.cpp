/*
 * Holds the fixed tables of members and servers, and the look-ups into them. A Server names its
 * family by a string, FindFamily turns that string into a Family, and the role of an object then
 * picks one of the three member lists. Both tables are local statics, built at first use and not
 * changed afterwards, so the pointers and references handed out stay valid while the process runs.
 */
#include "Families.h"

namespace recording {

namespace {

using enum ArgType;
using enum Action;

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

std::vector<ArgType> Repeat(ArgType type, int count) {
    return std::vector<ArgType>(static_cast<std::size_t>(count), type);
}

// Appends the parts in the order given, which is the order of declaration: a Bstr part followed by
// Repeat(Variant, 14) makes 15 parameters with the string at index 0.
std::vector<ArgType> Join(std::initializer_list<std::vector<ArgType>> parts) {
    std::vector<ArgType> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The members a suite has but the export finds only by name, where it has them.
Member SecurityMember() {
    // The I4 is the value a put must carry; a get of the same member takes no argument.
    return {L"AutomationSecurity", 0x3E8, kGet | kPut, {I4}, Setting};
}
Member CountMember() {
    return {L"Count", 0x76, kGet, {}, Action::Count};
}
Member WindowMember() {
    return {L"Hwnd", 0x7F5A, kGet, {}, Action::Window};
}

// A DISPID has to be unique only within one role's list, because members are looked up per role:
// the word family's Quit and Close are both 0x451, one on the application and the other on the
// document. The fields ending in Arg are indexes from 0 in declaration order and must follow any
// change to the parameter lists. The spreadsheet's export, for example, starts with an I4, so its
// path is at pdfArg 1. A Setting needs exactly one parameter type, which also decides the type its
// get returns.
std::vector<Family> MakeFamilies() {
    return {
        {.name = "word",
         .lifetime = Lifetime::UntilQuit,
         .application = {{L"Documents", 0x06, kGet, {}, ReturnCollection},
                         {L"Quit", 0x451, kMethod, Repeat(VariantRef, 3), Quit},
                         SecurityMember(),
                         {L"DisplayAlerts", 0x5E, kGet | kPut, {I4}, Setting},
                         {L"Visible", 0x17, kGet | kPut, {Bool}, Setting}},
         .collection = {{L"Open", 0x13, kMethod, Repeat(VariantRef, 16), Open}, CountMember()},
         .document = {{L"ExportAsFixedFormat",
                       0x228,
                       kMethod,
                       {Bstr, I4, Bool, I4, I4, I4, I4, I4, Bool, Bool, I4, Bool, Bool, Bool,
                        VariantRef},
                       Export},
                      {L"Close", 0x451, kMethod, Repeat(VariantRef, 3), CloseDocument}},
         .documentArg = 0,
         .passwordArg = 4,
         .passwordScode = static_cast<HRESULT>(0x800A1520),
         .pdfArg = 0,
         .readOnlyArg = 2,
         .alertsOff = 0,       // wdAlertsNone
         .alertsDefault = -1},  // wdAlertsAll
        {.name = "spreadsheet",
         .lifetime = Lifetime::LastRelease,
         .application = {{L"Visible", 0x22E, kGet | kPut, {Bool}, Setting},
                         {L"UserControl", 0x4BA, kGet | kPut, {Bool}, Setting},
                         {L"Workbooks", 0x23C, kGet, {}, ReturnCollection},
                         {L"Calculation", 0x13C, kPut, {I4}, Accept},
                         {L"CalculateBeforeSave", 0x13B, kPut, {Bool}, Accept},
                         {L"DisplayAlerts", 0x157, kGet | kPut, {Bool}, Setting},
                         {L"AskToUpdateLinks", 0x3E0, kGet | kPut, {Bool}, Setting},
                         {L"Quit", 0x12E, kMethod, {}, Quit},
                         SecurityMember(),
                         WindowMember()},
         .collection = {{L"Open", 0x783, kMethod, Join({{Bstr}, Repeat(Variant, 14)}), Open},
                        {L"Close", 0x115, kMethod, {}, CloseAll},
                        CountMember()},
         .document = {{L"ExportAsFixedFormat", 0x9BD, kMethod, Join({{I4}, Repeat(Variant, 8)}),
                       Export},
                      {L"Close", 0x115, kMethod, {Variant}, CloseDocument}},
         .documentArg = 0,
         .passwordArg = 4,
         .passwordScode = static_cast<HRESULT>(0x800A03EC),
         .pdfArg = 1,
         .readOnlyArg = 2,
         .alertsOff = 0,  // false
         .alertsDefault = -1},
        {.name = "presentation",
         .lifetime = Lifetime::OnePerUser,
         .application = {{L"Presentations", 0x7D1, kGet, {}, ReturnCollection},
                         {L"Quit", 0x7E5, kMethod, {}, Quit},
                         SecurityMember(),
                         {L"DisplayAlerts", 0x7E3, kGet | kPut, {I4}, Setting},
                         {L"Visible", 0x7E6, kGet | kPut, {I4}, Setting},
                         WindowMember()},
         .collection = {{L"Open", 0x7D5, kMethod, {Bstr, I4, I4, I4}, Open}, CountMember()},
         .document = {{L"SaveAs", 0x7F4, kMethod, {Bstr, I4, I4}, Export},
                      {L"Close", 0x7F7, kMethod, {}, CloseDocument}},
         .documentArg = 0,
         .passwordArg = -1,
         .passwordScode = 0,
         .pdfArg = 0,
         .readOnlyArg = 1,
         .alertsOff = 1,        // ppAlertsNone
         .alertsDefault = 2},  // ppAlertsAll
    };
}

}  // namespace

// Document leaves the switch for the last return, so every path returns a list. The reference
// points into this Family and lives as long as it does.
const std::vector<Member>& Family::members(Role role) const {
    switch (role) {
        case Role::Application:
            return application;
        case Role::Collection:
            return collection;
        case Role::Document:
            break;
    }
    return document;
}

// The name must match exactly, including case; an unknown one gives null, which the caller has to
// test.
const Family* FindFamily(const std::string& name) {
    static const std::vector<Family> families = MakeFamilies();
    for (const Family& family : families) {
        if (name == family.name) return &family;
    }
    return nullptr;
}

// Three families in two suites make six rows. Both suites share their family's member table, so a
// change there affects two servers. The family string must equal a Family's name, or FindFamily
// returns null for that row.
const std::vector<Server>& Servers() {
    static const std::vector<Server> servers{
        {L"Word.Application",
         "word",
         "ms",
         {0x1eca8d58, 0x1b26, 0x4e72, {0x91, 0x82, 0xe3, 0x79, 0x5c, 0x65, 0xd6, 0x94}}},
        {L"Excel.Application",
         "spreadsheet",
         "ms",
         {0x9fb07f56, 0x0d47, 0x4376, {0xa6, 0x76, 0x71, 0xdd, 0xda, 0x4b, 0x71, 0x4a}}},
        {L"PowerPoint.Application",
         "presentation",
         "ms",
         {0x8812917a, 0x5919, 0x4705, {0xbd, 0xaf, 0x7b, 0xb5, 0xdb, 0x44, 0xfb, 0x6e}}},
        {L"kWps.Application",
         "word",
         "wps",
         {0x10fee2fa, 0x81f5, 0x4c99, {0xad, 0xd8, 0x50, 0x65, 0x5c, 0x14, 0x36, 0x0d}}},
        {L"ket.Application",
         "spreadsheet",
         "wps",
         {0xa18ca06f, 0x9bdb, 0x4061, {0xaa, 0xbf, 0xb6, 0x2b, 0xc5, 0x09, 0x26, 0x2a}}},
        {L"kwpp.Application",
         "presentation",
         "wps",
         {0x5c069734, 0xf2a9, 0x4005, {0xb2, 0x4d, 0x92, 0xb1, 0x35, 0x29, 0x3a, 0x2e}}},
    };
    return servers;
}

// Both strings must match exactly: "word" with "wps" finds kWps.Application, while an unknown pair
// gives null.
const Server* FindServer(const std::string& family, const std::string& suite) {
    for (const Server& server : Servers()) {
        if (family == server.family && suite == server.suite) return &server;
    }
    return nullptr;
}

// Compares the whole ProgID without regard to case, so "word.application" finds Word.Application.
const Server* FindServer(const std::wstring& progId) {
    for (const Server& server : Servers()) {
        if (_wcsicmp(progId.c_str(), server.progId) == 0) return &server;
    }
    return nullptr;
}

}  // namespace recording
