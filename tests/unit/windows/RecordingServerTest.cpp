// The recording automation server that stands in for the office suites: registered in the
// Wine prefix, started by COM for each application created, it answers the members of its
// family by DISPID, refuses calls of the wrong shape as a suite would, records every call,
// writes the PDF of a test document, and does what a document's first line asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "windows/RecordingServer.h"
#include "render/MuPdfSteps.h"

using namespace dravello;

namespace {

// Drives the recording server through raw IDispatch calls and checks what each call returns, what
// the server logged and the PDF it wrote. The fixture registers the server with a log in a
// temporary folder and enters a COM apartment. A test then creates an application by ProgID,
// builds arguments with Args, sends them through Invoke and reads the log back. The server is
// another process, so a test waits for a log line where the server's progress or end matters.
// Interface pointers are plain, and the tests release them by hand.
int PageCount(const QString& pdfPath) {
    fz_context* ctx = NewContext();
    fz_document* doc = nullptr;
    const RenderOutcome outcome = OpenPdf(ctx, pdfPath, &doc);
    // The document goes first, as dropping it still needs its context.
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    // Any outcome but Rendered counts as 0 pages, so a missing or damaged export fails the page
    // count a test expects.
    return outcome.status == RenderOutcome::Status::Rendered ? outcome.pageCount : 0;
}

// The arguments of one call, in declaration order, owning what they hold.
class Args {
  public:
    Args() = default;
    // A copy would hold the same BSTR pointers, which both destructors would then free, and its
    // by-reference arguments would point into the other object's m_values.
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    // VariantClear frees a BSTR held by value but leaves alone what a VT_BYREF variant points at.
    // So each string is freed once, from whichever list holds it by value.
    ~Args() {
        for (VARIANT& v : m_values) VariantClear(&v);
        for (VARIANT& v : m_args) VariantClear(&v);
    }

    Args& bstr(const QString& text) {
        VARIANT& v = add(m_args);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(reinterpret_cast<const OLECHAR*>(text.utf16()));
        return *this;
    }
    Args& i2(short n) { return number(m_args, VT_I2, n); }
    Args& i4(int n) { return number(m_args, VT_I4, n); }
    // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of being stored as it is.
    Args& boolean(bool b) { return number(m_args, VT_BOOL, b ? VARIANT_TRUE : VARIANT_FALSE); }
    Args& missing(int count = 1) {
        // Automation passes an omitted optional parameter as this error value. It still takes a
        // place in the argument list: missing(10) adds ten arguments.
        for (int i = 0; i < count; ++i) number(m_args, VT_ERROR, DISP_E_PARAMNOTFOUND);
        return *this;
    }
    // The last argument added, passed by reference instead.
    Args& byRef() {
        // A bitwise copy moves the value, with any BSTR it owns, to m_values. Its old place is
        // then overwritten without VariantClear, which would free the string now owned there. An
        // argument must have been added before, as back() on an empty deque is undefined.
        m_values.push_back(m_args.back());
        V_VT(&m_args.back()) = VT_BYREF | VT_VARIANT;
        // This address has to hold until the call is made. A deque's push_back leaves its existing
        // elements where they are; a vector could move them and leave the pointer dangling.
        V_VARIANTREF(&m_args.back()) = &m_values.back();
        return *this;
    }
    Args& refMissing(int count) {
        // One at a time, because byRef() changes only the last argument.
        for (int i = 0; i < count; ++i) missing().byRef();
        return *this;
    }

    // Invoke's order: last first.
    std::vector<VARIANT> reversed() const { return {m_args.rbegin(), m_args.rend()}; }

  private:
    static VARIANT& add(std::deque<VARIANT>& list) {
        list.emplace_back();
        VariantInit(&list.back());
        return list.back();
    }
    Args& number(std::deque<VARIANT>& list, VARTYPE type, long n) {
        VARIANT& v = add(list);
        V_VT(&v) = type;
        // The value goes into the union member of the type's width: 16 bits for VT_I2 and VT_BOOL,
        // 32 bits for the others.
        if (type == VT_I2 || type == VT_BOOL)
            V_I2(&v) = static_cast<SHORT>(n);
        else
            V_I4(&v) = n;  // VT_I4, VT_ERROR
        return *this;
    }

    std::deque<VARIANT> m_args;
    std::deque<VARIANT> m_values;  // what the by-reference arguments point at
};

// What one call gave back. Nothing here clears value, so an object returned in it carries a
// reference that the test has to release. argError starts at ~0u, which cannot be mistaken for the
// index of an argument.
struct CallResult {
    HRESULT hr = E_FAIL;
    VARIANT value{};
    UINT argError = ~0u;
    QString description;
    HRESULT scode = S_OK;

    // Adds no reference: the pointer is good until the one that came with value is released. Null
    // when the call returned no object.
    IDispatch* object() const { return V_VT(&value) == VT_DISPATCH ? V_DISPATCH(&value) : nullptr; }
};

CallResult Invoke(IDispatch* target, DISPID dispid, WORD kind, const Args& args = Args()) {
    // These are shallow copies: args still owns the strings and the referenced values, so it must
    // outlive the call, and the copies must not be cleared.
    std::vector<VARIANT> reversed = args.reversed();
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // In a property put, automation expects the new value as an argument named DISPID_PROPERTYPUT.
    // Gets and methods pass theirs by position alone.
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    CallResult result;
    VariantInit(&result.value);
    // Zeroed, so that after a call without an exception the strings are null, which SysFreeString
    // accepts, and scode is 0.
    EXCEPINFO exception{};
    result.hr = target->Invoke(dispid, IID_NULL, 0, kind, &params, &result.value, &exception,
                               &result.argError);
    // Copied into the result before the BSTR is freed; the caller of Invoke owns the strings of an
    // EXCEPINFO.
    result.description =
        QString::fromWCharArray(exception.bstrDescription ? exception.bstrDescription : L"");
    result.scode = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    return result;
}

// Word's Open as the export passes it: the path, false, true, false, a password that cannot be
// right, and eleven parameters missing.
void WordOpenArgs(Args& args, const QString& document) {
    // byRef() follows each value because it acts on the last one added. Five values here and on
    // the next line, with the eleven missing ones, make Open's sixteen parameters.
    args.bstr(QDir::toNativeSeparators(document)).byRef().i2(0).byRef().i2(1).byRef().i2(0).byRef();
    args.bstr("wrong password").byRef().refMissing(11);
}

// Word's Quit: the word processor stays, hidden, after its last release until it is told to.
void QuitWord(IDispatch* application) {
    Args args;
    args.refMissing(3);
    // 0x451 is Quit on the application but Close on a document, so the target decides what ends.
    // The result is not checked.
    Invoke(application, 0x451, DISPATCH_METHOD, args);
}

// Gives each test its own folder and log, a registration that names that log, and a
// single-threaded apartment on the test's thread.
class RecordingServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath("calls.log");
        // Has to come before any Create, which finds the server only through this registration.
        ASSERT_EQ(test::RunRecordingServer({"/register", QDir::toNativeSeparators(m_log)}), 0);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        // Interface pointers have to be released before this, since leaving the apartment
        // disconnects its proxies.
        CoUninitialize();
        EXPECT_EQ(test::RunRecordingServer({"/unregister"}), 0);
        CLSID clsid;
        // Beyond the exit code, this shows that a ProgID no longer resolves once the server is
        // unregistered.
        EXPECT_TRUE(FAILED(CLSIDFromProgID(L"Word.Application", &clsid)));
    }

    // Returns null when the ProgID is not registered or the creation fails; otherwise the caller
    // owns one reference. CLSCTX_LOCAL_SERVER asks for a server in a process of its own, which the
    // tests of process ids and of a server's end depend on.
    IDispatch* Create(const wchar_t* progId) {
        CLSID clsid;
        IDispatch* application = nullptr;
        if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)))
            CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&application));
        return application;
    }

    QString Document(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        // The name may contain folders, as in "资料 夹/季度 报告.docx"; opening the file for writing
        // would not create them.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text);
        return path;
    }

    // The log's lines without their process ids.
    QStringList Calls() const {
        QFile file(m_log);
        // A log that does not exist yet reads as no calls, which lets WaitForLine start polling
        // before the server has written anything.
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList calls;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            QStringList fields = line.split('\t');
            // Field 1 is the process id, which differs from run to run; without it whole lines can
            // be compared. The fields Word.Application, 1234, Documents, get become
            // Word.Application, Documents, get.
            if (fields.size() > 1) fields.removeAt(1);
            calls << fields.join('\t');
        }
        return calls;
    }

    // The process id of the one server process started so far.
    DWORD ServerPid() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        // Only the first line is read, so the log has to begin with the start of the server in
        // question. A test that starts servers in turn must remove the log in between.
        const QList<QByteArray> fields = file.readLine().split('\t');
        return fields.size() > 2 && fields[2] == "started" ? fields[1].toULong() : 0;
    }

    // Waits for a line that starts with `start`.
    bool WaitForLine(const QString& start) const {
        QElapsedTimer timer;
        timer.start();
        const auto found = [&start](const QString& call) { return call.startsWith(start); };
        // The whole log is read again on each turn, as another process appends to it. Lines are
        // matched after Calls() has removed the process id, so `start` must not contain one. A
        // line already in the log matches at once; after 30 seconds the result is false.
        for (QStringList calls = Calls(); std::none_of(calls.begin(), calls.end(), found);
             calls = Calls()) {
            if (timer.elapsed() > 30000) return false;
            QThread::msleep(50);
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_log;
};

TEST_F(RecordingServerTest, WordExportWritesThePagesAndRecordsEveryCallInOrder) {
    // Spaces and Chinese characters test the path on its way through COM. The form feed separates
    // the two pages counted below; the line feed starts no page.
    const QString document =
        Document("资料 夹/季度 报告.docx", "First page\nsecond line\fSecond page\n");
    const QString pdf = m_dir.filePath("out.pdf");
    IDispatch* application = Create(L"Word.Application");
    ASSERT_NE(application, nullptr);

    const CallResult documents = Invoke(application, 0x06, DISPATCH_PROPERTYGET);
    ASSERT_EQ(documents.hr, S_OK);
    Args openArgs;
    WordOpenArgs(openArgs, document);
    const CallResult opened = Invoke(documents.object(), 0x13, DISPATCH_METHOD, openArgs);
    ASSERT_EQ(opened.hr, S_OK);
    Args exportArgs;
    exportArgs.bstr(QDir::toNativeSeparators(pdf))
        .i4(17)
        .boolean(false)
        .i4(0)
        .i4(0)
        .i4(0)
        .i4(0)
        .i4(0);
    // Seven more after the eight above make fifteen. Only the last, the missing one, becomes a
    // reference, as the expected log line shows.
    exportArgs.boolean(true)
        .boolean(true)
        .i4(2)
        .boolean(true)
        .boolean(true)
        .boolean(false)
        .missing()
        .byRef();
    EXPECT_EQ(Invoke(opened.object(), 0x228, DISPATCH_METHOD, exportArgs).hr, S_OK);
    // Sent twice, to Close and to Quit: Invoke works on a copy of the list, so the first call does
    // not use it up.
    Args closeArgs;
    closeArgs.refMissing(3);
    EXPECT_EQ(Invoke(opened.object(), 0x451, DISPATCH_METHOD, closeArgs).hr, S_OK);
    opened.object()->Release();
    documents.object()->Release();
    // Quit has to be sent while a reference is left to send it through, since the last release
    // alone does not end Word.
    EXPECT_EQ(Invoke(application, 0x451, DISPATCH_METHOD, closeArgs).hr, S_OK);
    application->Release();

    EXPECT_EQ(PageCount(pdf), 2);
    ASSERT_TRUE(WaitForLine("Word.Application\tended\t"));  // gone once released
    const QString refMissing = ", ref missing";
    // The whole log is compared, so an extra call or a changed order fails as surely as a missing
    // one. A call without arguments still ends in a tab, before its empty last field.
    EXPECT_EQ(
        Calls(),
        QStringList({
            "Word.Application\tstarted\t-\tembedding",
            "Word.Application\tDocuments\tget\t",
            "Word.Application\tOpen\tmethod\tref bstr \"" + QDir::toNativeSeparators(document) +
                "\", ref i2 0, ref i2 1, ref i2 0, ref bstr \"wrong password\"" +
                refMissing.repeated(11),
            "Word.Application\tExportAsFixedFormat\tmethod\tbstr \"" +
                QDir::toNativeSeparators(pdf) +
                "\", i4 17, bool false, i4 0, i4 0, i4 0, i4 0, i4 0, bool true, bool true, "
                "i4 2, bool true, bool true, bool false, ref missing",
            "Word.Application\tClose\tmethod\tref missing, ref missing, ref missing",
            "Word.Application\tQuit\tmethod\tref missing, ref missing, ref missing",
            "Word.Application\tended\t-\t",
        }));
}

// The spreadsheet and presentation exports, each through its own members, as the WPS and
// Microsoft servers: every call accepted, the PDF of every page written.
TEST_F(RecordingServerTest, SpreadsheetAndPresentationExportThroughTheirOwnMembers) {
    // Indexes into the objects array below, in the order in which the objects are obtained.
    enum { App, Collection, Doc };
    struct Step {
        int on;
        DISPID dispid;
        WORD kind;
        // Each step has to supply this, if only `none`: the loop calls it without a check, and an
        // empty std::function throws.
        std::function<void(Args&, const QString& document, const QString& pdf)> args = {};
    };
    const auto none = [](Args&, const QString&, const QString&) {};
    const auto boolean = [](bool b) {
        return [b](Args& a, const QString&, const QString&) { a.boolean(b); };
    };
    struct Case {
        const wchar_t* progId;
        QString document;
        std::vector<Step>
            steps;  // a step on App or Collection that returns an object fills the next slot
        QStringList members;
    };
    const Case cases[] = {
        {L"ket.Application",
         "book.xlsx",
         {{App, 0x22E, DISPATCH_PROPERTYPUT, boolean(false)},
          {App, 0x4BA, DISPATCH_PROPERTYPUT, boolean(false)},
          {App, 0x23C, DISPATCH_PROPERTYGET, none},
          {Collection, 0x783, DISPATCH_METHOD,
           [](Args& a, const QString& document, const QString&) {
               // Fifteen arguments, all by value, where Word's Open takes its sixteen by
               // reference.
               a.bstr(QDir::toNativeSeparators(document))
                   .missing()
                   .i2(1)
                   .missing()
                   .bstr("pw")
                   .missing(10);
           }},
          {Doc, 0x9BD, DISPATCH_METHOD,
           [](Args& a, const QString&, const QString& pdf) {
               a.i4(0).bstr(QDir::toNativeSeparators(pdf)).missing(5).i2(0).missing();
           }},
          {App, 0x13C, DISPATCH_PROPERTYPUT,
           [](Args& a, const QString&, const QString&) { a.i4(0); }},
          {App, 0x13B, DISPATCH_PROPERTYPUT, boolean(false)},
          {App, 0x157, DISPATCH_PROPERTYPUT, boolean(false)},
          {Collection, 0x115, DISPATCH_METHOD, none},
          {App, 0x12E, DISPATCH_METHOD, none}},
         {"Visible", "UserControl", "Workbooks", "Open", "ExportAsFixedFormat", "Calculation",
          "CalculateBeforeSave", "DisplayAlerts", "Close", "Quit"}},
        {L"PowerPoint.Application",
         "slides.pptx",
         {{App, 0x7D1, DISPATCH_PROPERTYGET, none},
          {Collection, 0x7D5, DISPATCH_METHOD,
           [](Args& a, const QString& document, const QString&) {
               a.bstr(QDir::toNativeSeparators(document)).i4(0).i4(0).i4(0);
           }},
          {Doc, 0x7F4, DISPATCH_METHOD,
           [](Args& a, const QString&, const QString& pdf) {
               a.bstr(QDir::toNativeSeparators(pdf)).i4(32).i4(-1);
           }},
          {Doc, 0x7F7, DISPATCH_METHOD, none},
          {App, 0x7E5, DISPATCH_METHOD, none}},
         {"Presentations", "Open", "SaveAs", "Close", "Quit"}},
    };
    for (const Case& c : cases) {
        const QString progId = QString::fromWCharArray(c.progId);
        SCOPED_TRACE(progId.toStdString());
        // Two form feeds make the three pages counted below.
        const QString document = Document(c.document, "one\ftwo\fthree");
        const QString pdf = m_dir.filePath(c.document + ".pdf");
        std::array<IDispatch*, 3> objects{Create(c.progId), nullptr, nullptr};
        ASSERT_NE(objects[App], nullptr);
        for (const Step& step : c.steps) {
            // A new list for each step, alive until its call has returned.
            Args args;
            step.args(args, document, pdf);
            const CallResult result = Invoke(objects[step.on], step.dispid, step.kind, args);
            EXPECT_EQ(result.hr, S_OK) << std::hex << step.dispid;
            // An object from App goes to Collection, and one from Collection to Doc. The old
            // pointer is overwritten without a release, so a sequence may fill each slot only
            // once, and a step on Doc must return no object, as there is no fourth slot.
            if (result.object()) objects[step.on + 1] = result.object();
        }
        for (IDispatch* object : objects) {
            if (object) object->Release();
        }
        EXPECT_EQ(PageCount(pdf), 3);
        ASSERT_TRUE(WaitForLine(progId + "\tended\t"));
        QStringList members;
        for (const QString& call : Calls()) {
            EXPECT_FALSE(call.contains("rejected")) << call.toStdString();
            // Start and end lines have "-" where a call has its kind, so this keeps the calls
            // alone. With the process id gone, section 1 is the member's name.
            if (!call.contains("\t-\t")) members << call.section('\t', 1, 1);
        }
        EXPECT_EQ(members, c.members);
        // The next case reads the same path: with the ten calls of the spreadsheet still in it,
        // the presentation would show fifteen members instead of five.
        QFile::remove(m_log);
    }
}

TEST_F(RecordingServerTest, CallsOfTheWrongShapeAreRefusedAndRecorded) {
    IDispatch* application = Create(L"Word.Application");
    ASSERT_NE(application, nullptr);
    const CallResult documents = Invoke(application, 0x06, DISPATCH_PROPERTYGET);
    ASSERT_EQ(documents.hr, S_OK);
    IDispatch* collection = documents.object();

    Args pathByValue;  // the file name as a plain BSTR where Word takes a variant by reference
    // Sixteen arguments, the right number, so only the type of the first is wrong. Being first in
    // declaration order, it has index 15 in the reversed list, the argError expected below.
    pathByValue.bstr("C:\\a.docx").refMissing(15);
    Args tooFew;
    tooFew.refMissing(3);
    Args unrequested;
    unrequested.i4(3);
    Args none;
    struct Case {
        IDispatch* target;
        DISPID dispid;
        WORD kind;
        // A reference, because Args cannot be copied; the lists above have to outlive the table.
        const Args& args;
        HRESULT expected;
        UINT argError;  // index in Invoke's reversed arguments, for a type mismatch
        QString line;
    };
    const Case cases[] = {
        {collection, 0x13, DISPATCH_METHOD, pathByValue, DISP_E_TYPEMISMATCH, 15,
         "Word.Application\tOpen\tmethod\tbstr \"C:\\a.docx\"" +
             QString(", ref missing").repeated(15) + "\trejected 0x80020005"},
        {collection, 0x13, DISPATCH_METHOD, tooFew, DISP_E_BADPARAMCOUNT, ~0u,
         "Word.Application\tOpen\tmethod\tref missing, ref missing, ref missing\trejected "
         "0x8002000E"},
        {application, 0x06, DISPATCH_PROPERTYPUT, unrequested, DISP_E_MEMBERNOTFOUND, ~0u,
         "Word.Application\tDocuments\tput\ti4 3\trejected 0x80020003"},
        {application, 0x7777, DISPATCH_METHOD, none, DISP_E_MEMBERNOTFOUND, ~0u,
         "Word.Application\t0x7777\tmethod\t\trejected 0x80020003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const CallResult result = Invoke(c.target, c.dispid, c.kind, c.args);
        EXPECT_EQ(result.hr, c.expected);
        if (c.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(result.argError, c.argError);
        }
        // Read as soon as Invoke returns, so the refusal must be in the log before the caller gets
        // its answer. An unknown member is logged by its number, 0x7777.
        EXPECT_EQ(Calls().last(), c.line);
    }
    collection->Release();
    QuitWord(application);
    application->Release();
}

TEST_F(RecordingServerTest, AutomationSecurityIsFoundByNameOnEveryApplication) {
    for (const wchar_t* progId : {L"Word.Application", L"ket.Application", L"kwpp.Application"}) {
        SCOPED_TRACE(QString::fromWCharArray(progId).toStdString());
        IDispatch* application = Create(progId);
        ASSERT_NE(application, nullptr);
        DISPID dispid = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"AutomationSecurity")};
        // The number is asked for at run time, on each application, so the test assumes none and
        // does not need it to be the same in all three.
        ASSERT_EQ(application->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
        Args forceDisable;
        forceDisable.i4(3);
        EXPECT_EQ(Invoke(application, dispid, DISPATCH_PROPERTYPUT, forceDisable).hr, S_OK);
        // The same DISPID with the other kind: the value read back shows that the put was stored
        // and not merely accepted.
        const CallResult read = Invoke(application, dispid, DISPATCH_PROPERTYGET);
        EXPECT_EQ(V_VT(&read.value), VT_I4);
        EXPECT_EQ(V_I4(&read.value), 3);
        LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
        // Comes last because it reuses dispid, which a failed lookup may overwrite.
        EXPECT_EQ(application->GetIDsOfNames(IID_NULL, unknown, 1, 0, &dispid), DISP_E_UNKNOWNNAME);
        // QuitWord's DISPID is that of Word's family; in the export test the others have Quit at
        // 0x12E and 0x7E5.
        if (std::wstring(progId) == L"Word.Application") QuitWord(application);
        application->Release();
    }
}

TEST_F(RecordingServerTest, OpenFailsAsTheDocumentAsks) {
    struct Case {
        QString name;
        QByteArray text;  // none: the file does not exist
        HRESULT scode;
        QString description;
    };
    const Case cases[] = {
        {"broken.docx", "error: The document is damaged.\nrest", HRESULT(0x800A13EC),
         "The document is damaged."},
        {"absent.docx", {}, HRESULT(0x800A1436), "The file could not be found."},
        {"locked.docx", "password\n", HRESULT(0x800A1520), "The password is incorrect."},
    };
    IDispatch* application = Create(L"Word.Application");
    ASSERT_NE(application, nullptr);
    const CallResult documents = Invoke(application, 0x06, DISPATCH_PROPERTYGET);
    ASSERT_EQ(documents.hr, S_OK);
    // The cases share one application, so a failed Open also has to leave the server able to take
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The {} in the table is a null QByteArray, so no file is written and the path leads
        // nowhere. An empty text that is not null would create the file.
        const QString path = c.text.isNull() ? m_dir.filePath(c.name) : Document(c.name, c.text);
        Args args;
        WordOpenArgs(args, path);
        const CallResult opened = Invoke(documents.object(), 0x13, DISPATCH_METHOD, args);
        // Automation reports a failure inside a member with this one code; the suite's own error
        // comes in the exception's scode.
        EXPECT_EQ(opened.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(opened.scode, c.scode);
        EXPECT_EQ(opened.description, c.description);
    }
    documents.object()->Release();
    QuitWord(application);
    application->Release();
}

// Each family lives as its suite does: the word processor stays after its last release until
// it is told to quit, the spreadsheet ends at its last release, and the presentation program
// serves every creation from the one instance that runs.
TEST_F(RecordingServerTest, EachFamilyLivesAsItsSuiteDoes) {
    // Reads the log itself because Calls() drops the process ids. They come in order of start, so
    // index 0 is the first Word.
    const auto startedPids = [this](const QString& progId) {
        QStringList pids;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return pids;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
            if (line.startsWith(progId + "\t") && line.contains("\tstarted\t"))
                pids << line.section('\t', 1, 1);
        return pids;
    };
    IDispatch* word = Create(L"Word.Application");
    ASSERT_NE(word, nullptr);
    word->Release();
    IDispatch* secondWord = Create(L"Word.Application");  // a process of its own
    ASSERT_NE(secondWord, nullptr);
    const QStringList wordPids = startedPids("Word.Application");
    ASSERT_EQ(wordPids.size(), 2);
    // No reference to the first Word is left to send Quit through, so it is ended by its process
    // id. The wait needs SYNCHRONIZE and the kill PROCESS_TERMINATE.
    const HANDLE ghost = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, wordPids[0].toULong());
    // A wait of 0 only asks: a timeout means that the process still runs.
    EXPECT_EQ(WaitForSingleObject(ghost, 0), DWORD(WAIT_TIMEOUT)) << "Word ended at its last release";
    TerminateProcess(ghost, 1);
    CloseHandle(ghost);
    QuitWord(secondWord);
    secondWord->Release();
    // This can only be the second Word's line, since a terminated process does not get to log its
    // end.
    EXPECT_TRUE(WaitForLine("Word.Application\tended\t"));

    IDispatch* spreadsheet = Create(L"Excel.Application");
    ASSERT_NE(spreadsheet, nullptr);
    spreadsheet->Release();
    // No Quit was sent: the release alone has to bring this line.
    EXPECT_TRUE(WaitForLine("Excel.Application\tended\t"));

    // The user's own presentation program serves both creations: no process is started.
    QProcess users;
    // Started directly and not by COM, but with the same log. Its start line says "user" where one
    // started by COM says "embedding".
    users.start(test::RecordingServerProgram(),
                {"presentation", "ms", QDir::toNativeSeparators(m_log)});
    ASSERT_TRUE(users.waitForStarted());
    // The creations have to wait until the program is up, or there might be no running instance to
    // serve them.
    ASSERT_TRUE(WaitForLine("PowerPoint.Application\tstarted\t-\tuser"));
    IDispatch* first = Create(L"PowerPoint.Application");
    IDispatch* second = Create(L"PowerPoint.Application");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A single start line, with the id of the process started above, shows that both creations
    // reached it.
    EXPECT_EQ(startedPids("PowerPoint.Application"),
              QStringList{QString::number(users.processId())});
    first->Release();
    second->Release();
    users.kill();
    // Waited for, so that the process is gone before TearDown unregisters the server and the
    // folder with its log is removed.
    users.waitForFinished();
}

// A server that ends in the middle of a call, killed while it never answers or exiting by
// itself: the pending call fails at once with one of the errors of a server that is gone.
TEST_F(RecordingServerTest, ACallPendingWhenTheServerEndsFails) {
    for (const char* request : {"hang\n", "exit\n"}) {
        SCOPED_TRACE(request);
        IDispatch* application = Create(L"Word.Application");
        ASSERT_NE(application, nullptr);
        const CallResult documents = Invoke(application, 0x06, DISPATCH_PROPERTYGET);
        ASSERT_EQ(documents.hr, S_OK);
        const DWORD pid = ServerPid();
        ASSERT_NE(pid, 0u);
        const QByteArray behaviour = QByteArray(request).trimmed();
        const QString document = Document(behaviour + ".docx", request);
        std::thread killer;
        if (behaviour == "hang") {
            // Needs a thread of its own, because the Invoke below blocks this one until the server
            // is gone. It makes no COM call, only reading the log and using a process handle.
            killer = std::thread([this, pid] {
                // Once Open is in the log the call has reached the server, so the kill hits it
                // while pending. The result is not checked: after 30 seconds without the line the
                // server is killed all the same.
                WaitForLine("Word.Application\tOpen\t");
                const HANDLE server = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
                TerminateProcess(server, 9);
                CloseHandle(server);
            });
        }
        Args args;
        WordOpenArgs(args, document);
        QElapsedTimer timer;
        timer.start();
        const CallResult opened = Invoke(documents.object(), 0x13, DISPATCH_METHOD, args);
        // A std::thread must be joined before it is destroyed; in the "exit" round none was
        // started.
        if (killer.joinable()) killer.join();
        // Which error arrives depends on how COM notices the loss, so any of these four will do.
        const std::vector<HRESULT> serverGone{HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),
                                              HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
                                              RPC_E_SERVER_DIED, RPC_E_DISCONNECTED};
        EXPECT_NE(std::find(serverGone.begin(), serverGone.end(), opened.hr), serverGone.end())
            << std::hex << opened.hr;
        EXPECT_LT(timer.elapsed(), 30000);
        // The proxies live in this process and need their release even though the server is gone.
        // No Quit is sent, as nothing is left to receive it.
        documents.object()->Release();
        application->Release();
        // ServerPid reads the first line, which in the next round would still name the dead
        // server.
        QFile::remove(m_log);
    }
}

}  // namespace
