#pragma once

// The member tables the recording server answers: per export family its application, its
// document collection and its document, each member with its DISPID, the kinds it answers to
// and the types its arguments must arrive in; and the six servers it can stand in for.
#include <windows.h>

#include <string>
#include <vector>

namespace recording {

// How an argument must arrive: BSTR, VT_I4, VT_BOOL, a variant by reference
// (VT_BYREF | VT_VARIANT) or a variant of any type by value.
enum class ArgType { Bstr, I4, Bool, VariantRef, Variant };

// What a member does once its call has passed the checks (Accept: nothing but being recorded;
// Setting: a property of the application the server keeps, by the member's name).
enum class Action {
    Accept,
    ReturnCollection,
    Open,
    Export,
    CloseDocument,
    CloseAll,
    Count,
    Quit,
    Setting,
    Window
};

// How long a server process lives, as the suites' own do:
// - UntilQuit: the word processor. A new process for every creation; it stays, hidden and
//   holding its documents, after its last reference is released, until it is told to quit.
// - LastRelease: the spreadsheet. A new process for every creation; it ends at its last
//   release unless it is under the user's control (UserControl true).
// - OnePerUser: the presentation program. One process serves every creation while it runs
//   (the user's own, when the user has it open); its Quit ends it, with every presentation
//   open in it.
enum class Lifetime { UntilQuit, LastRelease, OnePerUser };

struct Member {
    const wchar_t* name;
    DISPID dispid;
    WORD kinds;                   // DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT
    std::vector<ArgType> params;  // a method's parameters, or the value a property put takes
    Action action;
};

enum class Role { Application, Collection, Document };

struct Family {
    const char* name;  // word, spreadsheet, presentation
    Lifetime lifetime;
    std::vector<Member> application;
    std::vector<Member> collection;
    std::vector<Member> document;
    int documentArg;        // Open's parameter holding the document's path
    int passwordArg;        // Open's password parameter; -1 where Open takes none
    HRESULT passwordScode;  // what Open raises for a wrong password
    int pdfArg;             // the export's parameter holding the PDF's path
    int readOnlyArg;        // Open's read-only parameter
    // DisplayAlerts: the value that turns every alert off, and the suite's default.
    LONG alertsOff;
    LONG alertsDefault;

    const std::vector<Member>& members(Role role) const;
};

struct Server {
    const wchar_t* progId;
    const char* family;
    const char* suite;  // ms, wps
    CLSID clsid;
};


const Family* FindFamily(const std::string& name);
const std::vector<Server>& Servers();
const Server* FindServer(const std::string& family, const std::string& suite);
const Server* FindServer(const std::wstring& progId);

}  // namespace recording
