// The office servers over a fake engine: their members, their refusals, and ConvertClass
// driving them end to end.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

#include "TestSupport.h"
#include "automation/AutomationError.h"
#include "automation/DispatchDriver.h"
#include "automation/ProgIdRegistry.h"
#include "export/ConvertClass.h"
#include "office/EnginePool.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

const QByteArray kPdfBytes = "%PDF-1.4 written by the fake engine\n";

// Stands in for the office engine: the flags choose which step fails, and the counters and lists
// record what the servers asked for. A document is open from a successful load until its handle is
// closed, so an empty `open` set means that nothing was left behind.
class FakeEngine : public OfficeEngine {
  public:
    bool startable = true;
    bool loadFails = false;
    bool exportFails = false;
    int shutdowns = 0;
    QList<EngineFamily> loadedFamilies;
    QSet<int> open;

    bool start(EngineFailure* failure) override {
        // The failure is written without a null check, so a caller must pass a place for it
        // whenever `startable` is false. The same holds for the failing paths of load and
        // exportPdf.
        if (!startable) *failure = {FailureReason::EngineCannotStart, QStringLiteral("no office")};
        return startable;
    }
    int load(const QString&, EngineFamily expected, EngineFailure* failure) override {
        loadedFamilies << expected;
        if (loadFails) {
            *failure = {FailureReason::PasswordProtected, QStringLiteral("cannot load")};
            return 0;
        }
        // Handles count up from 1 because 0 is what a failed load returns. They are not reused
        // after a close, so an old handle cannot match a later document.
        open.insert(m_next);
        return m_next++;
    }
    bool exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) override {
        QFile pdf(pdfPath);
        // Opening the file comes last because it creates the file: a forced failure or a closed
        // handle is refused before anything appears on disk.
        if (exportFails || !open.contains(handle) || !pdf.open(QIODevice::WriteOnly)) {
            *failure = {FailureReason::ExportFailed, QStringLiteral("cannot export")};
            return false;
        }
        pdf.write(kPdfBytes);
        return true;
    }
    void close(int handle) override { open.remove(handle); }
    void shutdown() override { ++shutdowns; }
    void interrupt() override {}

  private:
    int m_next = 1;
};

// Stable targets for by-reference arguments.
Variant gPath = Variant::Bstr(QStringLiteral("/in/a.doc"));
Variant gNumber = Variant::I4(1);
Variant gMissing = Variant::Missing();

// All the returned arguments refer to the same target, which must outlive the call they are passed
// to.
std::vector<Variant> Refs(Variant& target, int count) {
    return std::vector<Variant>(static_cast<std::size_t>(count), Variant::Ref(target));
}

std::vector<Variant> Join(std::vector<Variant> head, const std::vector<Variant>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<Variant> Many(const Variant& v, int count) {
    return std::vector<Variant>(static_cast<std::size_t>(count), v);
}

// Builds 15 arguments, with the output path first and the format second. The last one is passed by
// reference, unlike the others. Callers vary only the path and the format, so a refused format
// cannot be blamed on the count or types.
std::vector<Variant> WordExportArgs(const QString& pdf, int format) {
    return {Variant::Bstr(pdf),  Variant::I4(format),  Variant::Bool(false),  Variant::I4(0),
            Variant::I4(0),      Variant::I4(0),       Variant::I4(0),        Variant::I4(0),
            Variant::Bool(true), Variant::Bool(true),  Variant::I4(2),        Variant::Bool(true),
            Variant::Bool(true), Variant::Bool(false), Variant::Ref(gMissing)};
}

// Builds nine arguments: the type, the path and seven missing ones. The path is taken as a Variant
// so that a case can put a number in its place.
std::vector<Variant> SpreadsheetExportArgs(const Variant& pdf, int type) {
    return Join({Variant::I4(type), pdf}, Many(Variant::Missing(), 7));
}

// How to reach a family's collection and an opened document.
struct Family {
    const char* progId;
    DispId collection;
    DispId open;
    // Called for each opening, so every call gets its own argument list.
    std::function<std::vector<Variant>()> openArgs;
};

// Open takes 16 arguments here, the path and 15 missing ones, all by reference. The refusal cases
// below break this shape one way at a time.
const Family kWord{"Word.Application", 0x06, 0x13,
                   [] { return Join({Variant::Ref(gPath)}, Refs(gMissing, 15)); }};
// Here the path and the 14 missing arguments go by value, 15 in all.
const Family kSpreadsheet{"Excel.Application", 0x23C, 0x783,
                          [] { return Join({gPath}, Many(Variant::Missing(), 14)); }};
const Family kPresentation{
    "PowerPoint.Application", 0x7D1, 0x7D5, [] {
        return std::vector<Variant>{gPath, Variant::I4(0), Variant::I4(0), Variant::I4(0)};
    }};

struct Objects {
    DispatchDriver application, collection, document;
    // Maps the `on` column of the member cases to a driver; any level other than 0 or 1 gives the
    // document.
    DispatchDriver& at(int level) {
        return level == 0 ? application : level == 1 ? collection : document;
    }
};

// Walks from the application to its collection and opens a document there, attaching each returned
// object to its driver. The order matters, since each step calls the object that the one before it
// attached. A failed creation ends only this helper, not the calling test.
void Reach(const Family& family, Objects& objects) {
    ASSERT_TRUE(objects.application.CreateDispatch(family.progId));
    objects.collection.AttachDispatch(
        objects.application.InvokeHelper(family.collection, InvokeKind::PropertyGet).object());
    objects.document.AttachDispatch(
        objects.collection.InvokeHelper(family.open, InvokeKind::Method, family.openArgs())
            .object());
}

// Puts the fake engine into the shared pool for one test and puts the earlier state back
// afterwards. The pool, the run settings and the registry are shared by the whole program, so a
// change left in them would reach later tests.
class OfficeServersTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // useOnly hands back the engine set before, which TearDown needs to restore it.
        m_previous = TheEnginePool().useOnly(m_engine);
        m_savedSuite = TheRunSettings().officeSuite;
    }
    void TearDown() override {
        TheRunSettings().officeSuite = m_savedSuite;
        // Undoes the registration that the registry test makes, even if that test stops early.
        TheProgIdRegistry().RestoreDefaults();
        TheEnginePool().useOnly(m_previous);
    }

    QString pdfPath() const { return m_dir.filePath(QStringLiteral("temp.pdf")); }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeEngine> m_engine = std::make_shared<FakeEngine>();
    std::shared_ptr<OfficeEngine> m_previous;
    int m_savedSuite = 0;
};

// One call that must be refused. An empty `args` function means a call without arguments, and
// `expected` is the error code the call must raise.
struct MemberCase {
    const char* what;
    const Family* family;
    int on;  // 0 application, 1 collection, 2 document
    DispId dispid;
    InvokeKind kind;
    std::function<std::vector<Variant>(const QString& pdf)> args;
    HResult expected;
};

// The codes follow from how far a call gets. A member that does not exist on that object, or is
// called in the wrong way, is not found. A known member with the wrong number or types of
// arguments is a type mismatch. Arguments of the right shape with an unsupported value, such as
// format 18 where the other Word cases pass 17, raise an exception.
const MemberCase kMemberCases[] = {
    {"unknown member", &kWord, 0, 0x7777, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
    {"getter called as a method", &kWord, 0, 0x06, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
    {"setting read back",
     &kSpreadsheet,
     0,
     0x22E,
     InvokeKind::PropertyGet,
     {},
     DISP_E_MEMBERNOTFOUND},
    {"document member on the collection", &kWord, 1, 0x228, InvokeKind::Method,
     [](const QString& pdf) { return WordExportArgs(pdf, 17); }, DISP_E_MEMBERNOTFOUND},
    {"workbook member on the collection", &kSpreadsheet, 1, 0x115, InvokeKind::Method,
     [](const QString&) { return std::vector<Variant>{Variant::Bool(false)}; },
     DISP_E_MEMBERNOTFOUND},
    {"argument to a getter", &kWord, 0, 0x06, InvokeKind::PropertyGet,
     [](const QString&) { return std::vector<Variant>{Variant::I4(1)}; }, DISP_E_TYPEMISMATCH},
    {"setting of the wrong type", &kSpreadsheet, 0, 0x22E, InvokeKind::PropertyPut,
     [](const QString&) { return std::vector<Variant>{Variant::I4(0)}; }, DISP_E_TYPEMISMATCH},
    {"Open by value instead of by reference", &kWord, 1, 0x13, InvokeKind::Method,
     [](const QString&) { return Many(gPath, 16); }, DISP_E_TYPEMISMATCH},
    {"Open with one parameter too few", &kWord, 1, 0x13, InvokeKind::Method,
     [](const QString&) { return Join({Variant::Ref(gPath)}, Refs(gMissing, 14)); },
     DISP_E_TYPEMISMATCH},
    {"file name referring to a number", &kWord, 1, 0x13, InvokeKind::Method,
     [](const QString&) { return Refs(gNumber, 16); }, DISP_E_TYPEMISMATCH},
    {"file name as a number", &kPresentation, 1, 0x7D5, InvokeKind::Method,
     [](const QString&) { return Many(Variant::I4(0), 4); }, DISP_E_TYPEMISMATCH},
    {"output file name variant holding a number", &kSpreadsheet, 2, 0x9BD, InvokeKind::Method,
     [](const QString&) { return SpreadsheetExportArgs(Variant::I4(5), 0); }, DISP_E_TYPEMISMATCH},
    {"ExportFormat other than PDF", &kWord, 2, 0x228, InvokeKind::Method,
     [](const QString& pdf) { return WordExportArgs(pdf, 18); }, DISP_E_EXCEPTION},
    {"Type other than PDF", &kSpreadsheet, 2, 0x9BD, InvokeKind::Method,
     [](const QString& pdf) { return SpreadsheetExportArgs(Variant::Bstr(pdf), 1); },
     DISP_E_EXCEPTION},
    {"FileFormat other than PDF", &kPresentation, 2, 0x7F4, InvokeKind::Method,
     [](const QString& pdf) {
         // The path and both numbers have types the member takes, so the refusal comes from the
         // value 2 of the format.
         return std::vector<Variant>{Variant::Bstr(pdf), Variant::I4(2), Variant::I4(-1)};
     },
     DISP_E_EXCEPTION},
};

TEST_F(OfficeServersTest, RefusesWhatTheirMembersDoNotTake) {
    for (const MemberCase& c : kMemberCases) {
        SCOPED_TRACE(c.what);
        Objects objects;
        // Each case opens a new document, so one refused call cannot affect the next.
        Reach(*c.family, objects);
        const std::vector<Variant> args = c.args ? c.args(pdfPath()) : std::vector<Variant>{};
        // InvokeHelper reports a refusal by throwing, so reaching the line after the call is
        // itself the failure.
        try {
            objects.at(c.on).InvokeHelper(c.dispid, c.kind, args);
            ADD_FAILURE() << "no failure";
        } catch (const AutomationError& error) {
            EXPECT_EQ(error.code(), c.expected);
            EXPECT_EQ(error.dispid(), c.dispid);
        }
        // A refusal must come before the engine writes anything.
        EXPECT_FALSE(QFile::exists(pdfPath()));
    }
    // No case calls Quit: the documents are closed when the drivers in `objects` go out of scope
    // at the end of each pass.
    EXPECT_TRUE(m_engine->open.isEmpty());
}

// Runs each of the three conversions under both suites, six runs in all, through pointers to the
// member functions. Both suites must reach the same engine and give the same bytes.
TEST_F(OfficeServersTest, ConvertClassWritesTheEnginesPdfForEveryFamilyAndSuite) {
    using Operation = ExportOutcome (ConvertClass::*)(const QString&, const QString&);
    const struct {
        Operation operation;
        EngineFamily family;
    } families[] = {{&ConvertClass::DocToPdf, EngineFamily::Text},
                    {&ConvertClass::XlsToPdf, EngineFamily::Spreadsheet},
                    {&ConvertClass::PptToPdf, EngineFamily::Presentation}};
    test::MessageRecorder messages;
    for (const auto& f : families) {
        for (int suite : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int(f.family) << ", suite " << suite);
            TheRunSettings().officeSuite = suite;
            // Cleared for each run so that the comparison below also proves that the document was
            // loaded exactly once.
            m_engine->loadedFamilies.clear();
            // The path has no extension, so the family that the engine sees can come only from the
            // operation called.
            ConvertClass converter;
            (converter.*f.operation)(QStringLiteral("/in/a"), pdfPath());
            QFile pdf(pdfPath());
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            EXPECT_EQ(pdf.readAll(), kPdfBytes);
            // Without this, a run that wrote nothing could pass on the file left by the run
            // before.
            pdf.remove();
            EXPECT_EQ(m_engine->loadedFamilies, QList<EngineFamily>{f.family});
            EXPECT_TRUE(m_engine->open.isEmpty());
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(m_engine->shutdowns, 0);  // Quit lets the engine stay warm
}

// The engine's reason and words reach the caller of the export.
TEST_F(OfficeServersTest, FailedLoadOrExportLeavesNoPdfAndNoMessage) {
    test::MessageRecorder messages;
    ConvertClass converter;
    // The first pass fails the load and the second only the export, so the second has a document
    // open at the moment of failure.
    for (bool loadFails : {true, false}) {
        m_engine->loadFails = loadFails;
        m_engine->exportFails = !loadFails;
        const FailureReason reason =
            loadFails ? FailureReason::PasswordProtected : FailureReason::ExportFailed;
        const QString error =
            loadFails ? QStringLiteral("cannot load") : QStringLiteral("cannot export");
        // The braces run all three conversions before the first outcome is checked. The checks
        // after this loop therefore cover the three families together.
        for (const ExportOutcome& outcome :
             {converter.DocToPdf(QStringLiteral("/in/a.docx"), pdfPath()),
              converter.XlsToPdf(QStringLiteral("/in/a.xlsx"), pdfPath()),
              converter.PptToPdf(QStringLiteral("/in/a.pptx"), pdfPath())}) {
            EXPECT_EQ(outcome.reason, reason);
            EXPECT_EQ(outcome.error, error);
        }
        EXPECT_FALSE(QFile::exists(pdfPath()));
        EXPECT_TRUE(m_engine->open.isEmpty());  // a failed export still closes its document
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The engine's refusal shows in two ways: CreateDispatch returns false without throwing, while
// ConvertClass shows a message and also returns the engine's reason and words.
TEST_F(OfficeServersTest, EngineThatCannotStartFailsCreationWithTheStartUpMessage) {
    m_engine->startable = false;
    DispatchDriver application;
    EXPECT_FALSE(application.CreateDispatch(QStringLiteral("kwpp.Application")));
    // Set up after the direct creation above, so it records only what the conversion shows.
    test::MessageRecorder messages;
    TheRunSettings().officeSuite = 1;
    const ExportOutcome outcome = ConvertClass().XlsToPdf(QStringLiteral("/in/a.xlsx"), pdfPath());
    // Exactly one message is expected. Suite 1 together with XlsToPdf gives the name WPS-Excel in
    // its text.
    EXPECT_EQ(messages.messages(), QStringList{QStringLiteral("无法启动WPS-Excel!")});
    EXPECT_EQ(outcome.reason, FailureReason::EngineCannotStart);
    EXPECT_EQ(outcome.error, QStringLiteral("no office"));
}

TEST_F(OfficeServersTest, QuitClosesOpenDocumentsButNotTheEngine) {
    Objects objects;
    Reach(kWord, objects);
    ASSERT_EQ(m_engine->open.size(), 1);
    objects.application.InvokeHelper(0x451, InvokeKind::Method, Refs(gMissing, 3));
    EXPECT_TRUE(m_engine->open.isEmpty());
    EXPECT_EQ(m_engine->shutdowns, 0);
    // The driver still holds its document object after Quit, but the engine's handle is closed, so
    // an export through it must fail with an AutomationError rather than write a file.
    EXPECT_THROW(
        objects.document.InvokeHelper(0x228, InvokeKind::Method, WordExportArgs(pdfPath(), 17)),
        AutomationError);
}

// Covers an unknown name, a name in other letter case, a replaced entry and the return to the
// defaults, in that order on one driver.
TEST_F(OfficeServersTest, RegistryFindsServersByProgIdAndRestoresItsDefaults) {
    DispatchDriver driver;
    EXPECT_FALSE(driver.CreateDispatch(QStringLiteral("Writer.Application")));
    EXPECT_TRUE(driver.CreateDispatch(QStringLiteral("word.application")));
    // Registering a name again replaces its factory. One that returns null makes the creation
    // fail, which shows that the default is no longer used.
    TheProgIdRegistry().Register(QStringLiteral("Word.Application"), [] { return nullptr; });
    EXPECT_FALSE(driver.CreateDispatch(QStringLiteral("Word.Application")));
    TheProgIdRegistry().RestoreDefaults();
    ASSERT_TRUE(driver.CreateDispatch(QStringLiteral("Word.Application")));
    // A getter that returns an object proves that the real server is back, not just that some
    // creation succeeded.
    EXPECT_EQ(driver.InvokeHelper(0x06, InvokeKind::PropertyGet).type(), VT_DISPATCH);
}

}  // namespace
