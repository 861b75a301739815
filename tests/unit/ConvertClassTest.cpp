// ConvertClass against a recording automation server registered under the six ProgIDs: the
// exact calls of each export, and what happens when a call fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <optional>
#include <set>

#include "TestSupport.h"
#include "automation/AutomationError.h"
#include "automation/ProgIdRegistry.h"
#include "export/ConvertClass.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

const QString kDocument = QStringLiteral("/in/季度 报告#1.docx");
const QString kPdf = QStringLiteral("/tmp/work/temp.pdf");

const char* const kObjectNames[] = {"application", "collection", "document"};

// What the recording objects saw, in order: "create PROGID", one line per call, and
// "release OBJECT" when an object goes.
struct Recording {
    QStringList lines;
    int failAt = -1;  // index of the line whose call fails
    int live = 0;
    // A suite's members found by name (none: a server that has none of them), and whose the
    // application is.
    bool byName = false;
    bool startedByThisProgram = true;
    bool lastExport = true;
    int documentsOfOthers = 0;  // what the collection's Count says once the export's is closed
};

// The members looked up by name, with the ids the recording objects give them.
const QStringList kNamedMembers = {"AutomationSecurity", "DisplayAlerts", "AskToUpdateLinks",
                                   "Visible", "UserControl", "Count"};
constexpr DispId kFirstNamedId = 0x7000;

// The members that hand out an object: the collection getters and the Open methods.
const std::set<DispId> kObjectReturningMethods = {0x13, 0x783, 0x7D5};

QString Describe(const Variant& v) {
    switch (v.type()) {
        case VT_I2:
            return QStringLiteral("I2 %1").arg(v.i2());
        case VT_I4:
            return QStringLiteral("I4 %1").arg(v.i4());
        case VT_BOOL:
            return v.boolean() ? QStringLiteral("BOOL true") : QStringLiteral("BOOL false");
        case VT_BSTR:
            return QStringLiteral("BSTR ") + v.bstr();
        case VT_ERROR:
            return v.isMissing() ? QStringLiteral("missing") : QStringLiteral("ERROR");
        default:
            if (v.type() == (VT_BYREF | VT_VARIANT)) return "&" + Describe(v.deref());
            return QStringLiteral("type %1").arg(v.type());
    }
}

class RecordingObject : public Dispatch {
  public:
    RecordingObject(Recording& recording, int level) : m_recording(recording), m_level(level) {
        ++m_recording.live;
    }
    ~RecordingObject() override {
        m_recording.lines << QStringLiteral("release ") + kObjectNames[m_level];
        --m_recording.live;
    }

    Variant Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) override {
        static const char* const kKinds[] = {"", "call", "get", "", "put"};
        QStringList described;
        for (const Variant& arg : args) described << Describe(arg);
        const int named = dispid - kFirstNamedId;
        m_recording.lines << QStringLiteral("%1 %2 %3(%4)")
                                 .arg(kObjectNames[m_level])
                                 .arg(named >= 0 && named < kNamedMembers.size()
                                          ? kNamedMembers[named]
                                          : QStringLiteral("0x%1").arg(dispid, 0, 16))
                                 .arg(kKinds[static_cast<int>(kind)])
                                 .arg(described.join(", "));
        if (m_recording.lines.size() - 1 == m_recording.failAt) {
            throw AutomationError(dispid, DISP_E_EXCEPTION, "injected failure",
                                  FailureReason::PasswordProtected);
        }
        if (named == kNamedMembers.indexOf("Count")) return Variant::I4(m_recording.documentsOfOthers);
        const bool returnsObject =
            kind == InvokeKind::PropertyGet || kObjectReturningMethods.count(dispid) > 0;
        if (returnsObject && m_level < 2) {
            return Variant::Object(std::make_shared<RecordingObject>(m_recording, m_level + 1));
        }
        return Variant();
    }

    std::optional<DispId> IdOfName(const QString& name) override {
        const int index = static_cast<int>(kNamedMembers.indexOf(name));
        if (!m_recording.byName || index < 0) return std::nullopt;
        return kFirstNamedId + index;
    }
    bool StartedByThisProgram() const override { return m_recording.startedByThisProgram; }
    bool LastExportLeaves() override { return m_recording.lastExport; }
    void HandToUser() override { m_recording.lines << QStringLiteral("handed to the user"); }

  private:
    Recording& m_recording;
    int m_level;
};

QString Times(int count, const QString& arg) {
    QStringList args;
    for (int i = 0; i < count; ++i) args << arg;
    return args.join(", ");
}

using Operation = ExportOutcome (ConvertClass::*)(const QString&, const QString&);

struct Family {
    const char* name;
    Operation operation;
    const char* progIds[2];
    QString messages[2];
    QStringList expected;  // after the "create" line, for a successful export
    int protectedCalls;    // how many of the expected call lines are protected
};

// The office is given the paths in the system's own form.
const QString D = QDir::toNativeSeparators(kDocument);
const QString P = QDir::toNativeSeparators(kPdf);
// The password given where Open takes one, which no document can have.
const QString N = QString::fromUtf16(u"\u0001\u0002no password\u0003");

const Family kFamilies[] = {
    {"word processor",
     &ConvertClass::DocToPdf,
     {"Word.Application", "kWps.Application"},
     {"无法启动MS-Word!", "无法启动WPS-Word!"},
     {"application 0x6 get()",
      "collection 0x13 call(&BSTR " + D + ", &I2 0, &I2 1, &I2 0, &BSTR " + N + ", " +
          Times(7, "&missing") + ", &I2 0, &missing, &I2 1, &missing)",
      "document 0x228 call(BSTR " + P +
          ", I4 17, BOOL false, I4 0, I4 0, I4 0, I4 0, I4 0, BOOL true, BOOL true, I4 2, "
          "BOOL true, BOOL true, BOOL false, &missing)",
      "document 0x451 call(&I2 0, &missing, &missing)", "release document", "release collection",
      "application 0x451 call(&I2 0, &missing, &missing)", "release application"},
     3},
    {"spreadsheet",
     &ConvertClass::XlsToPdf,
     {"Excel.Application", "ket.Application"},
     {"无法启动MS-Excel!", "无法启动WPS-Excel!"},
     {"application 0x22e put(BOOL false)", "application 0x4ba put(BOOL false)",
      "application 0x23c get()",
      "collection 0x783 call(BSTR " + D + ", I2 0, I2 1, missing, BSTR " + N + ", " +
          Times(10, "missing") + ")",
      "document 0x9bd call(I4 0, BSTR " + P + ", " + Times(5, "missing") + ", I2 0, missing)",
      "application 0x13c put(I4 0)", "application 0x13b put(BOOL false)",
      "application 0x157 put(BOOL false)", "document 0x115 call(BOOL false)", "release document",
      "release collection", "application 0x12e call()", "release application"},
     5},
    {"presentation",
     &ConvertClass::PptToPdf,
     {"PowerPoint.Application", "kwpp.Application"},
     {"无法启动MS-PPT!", "无法启动WPS-PPT!"},
     {"application 0x7d1 get()", "collection 0x7d5 call(BSTR " + D + ", I4 -1, I4 0, I4 0)",
      "document 0x7f4 call(BSTR " + P + ", I4 32, I4 -1)", "document 0x7f7 call()",
      "release document", "release collection", "application 0x7e5 call()", "release application"},
     3},
};

const char* const kAllProgIds[] = {"Word.Application",       "Excel.Application",
                                   "PowerPoint.Application", "kWps.Application",
                                   "ket.Application",        "kwpp.Application"};

QStringList CallLines(const QStringList& lines) {
    QStringList calls;
    for (const QString& line : lines) {
        if (!line.startsWith("release ") && !line.startsWith("create ")) calls << line;
    }
    return calls;
}

class ConvertClassTest : public testing::Test {
  protected:
    void SetUp() override { m_savedSuite = TheRunSettings().officeSuite; }
    void TearDown() override {
        TheRunSettings().officeSuite = m_savedSuite;
        TheProgIdRegistry().RestoreDefaults();
    }

    // Registers the recording server, or a server that cannot be started, under every ProgID.
    void RegisterServers(bool startable) {
        for (const char* progId : kAllProgIds) {
            TheProgIdRegistry().Register(progId, [this, progId, startable]() {
                m_recording.lines << QStringLiteral("create ") + progId;
                return startable ? std::make_shared<RecordingObject>(m_recording, 0) : nullptr;
            });
        }
    }

    ExportOutcome Run(const Family& family, int suite) {
        TheRunSettings().officeSuite = suite;
        ConvertClass converter;
        return (converter.*family.operation)(kDocument, kPdf);
    }

    Recording m_recording;
    int m_savedSuite = 0;
};

TEST_F(ConvertClassTest, SuccessfulExportMakesExactlyTheFamilysCalls) {
    RegisterServers(true);
    for (const Family& family : kFamilies) {
        for (int suite : {0, 1}) {
            SCOPED_TRACE(testing::Message() << family.name << ", suite " << suite);
            test::MessageRecorder messages;
            m_recording = {};
            EXPECT_EQ(Run(family, suite).reason, FailureReason::None);
            QStringList expected = family.expected;
            expected.prepend(QStringLiteral("create ") + family.progIds[suite]);
            EXPECT_EQ(m_recording.lines, expected);
            EXPECT_EQ(m_recording.live, 0);
            EXPECT_TRUE(messages.messages().isEmpty());
        }
    }
}

// The failing step's reason and words come back to the caller, and the export still lets go
// of what it holds: the document it opened is closed and the application told to quit, so
// that no hidden office stays behind.
TEST_F(ConvertClassTest, FailedProtectedStepStillClosesTheDocumentAndQuits) {
    RegisterServers(true);
    for (const Family& family : kFamilies) {
        const QStringList calls = CallLines(family.expected);
        const QStringList closing = family.expected.mid(family.protectedCalls);
        // The collection getter comes right before Open, the one call on the collection.
        const int open = static_cast<int>(calls.indexOf(calls.filter(QRegularExpression("^collection ")).value(0)));
        for (int step = 0; step < family.protectedCalls; ++step) {
            SCOPED_TRACE(testing::Message() << family.name << ", failing step " << step + 1);
            test::MessageRecorder messages;
            m_recording = {};
            m_recording.failAt = step + 1;  // line 0 is the creation
            const ExportOutcome outcome = Run(family, 0);
            EXPECT_EQ(outcome.reason, FailureReason::PasswordProtected);
            EXPECT_EQ(outcome.error, QStringLiteral("injected failure"));
            QStringList expected = calls.mid(0, step + 1);
            for (const QString& line : closing) {
                const bool onDocument = line.contains(QLatin1String("document"));
                const bool onCollection = line.contains(QLatin1String("collection"));
                if ((onDocument && step <= open) || (onCollection && step < open)) continue;
                expected << line;
            }
            EXPECT_EQ(m_recording.lines.mid(1), expected);
            EXPECT_EQ(m_recording.live, 0);
            EXPECT_TRUE(messages.messages().isEmpty());
        }
    }
}

TEST_F(ConvertClassTest, FailedClosingStepDoesNotStopTheOthers) {
    RegisterServers(true);
    for (const Family& family : kFamilies) {
        // The protected calls come first, and nothing is released among them.
        for (int line = family.protectedCalls; line < family.expected.size(); ++line) {
            if (family.expected[line].startsWith("release ")) continue;
            SCOPED_TRACE(testing::Message() << family.name << ", failing " << line);
            test::MessageRecorder messages;
            m_recording = {};
            m_recording.failAt = line + 1;  // line 0 is the creation
            EXPECT_EQ(Run(family, 1).reason, FailureReason::None);
            EXPECT_EQ(m_recording.lines.mid(1), family.expected);
            EXPECT_EQ(m_recording.live, 0);
            EXPECT_TRUE(messages.messages().isEmpty());
        }
    }
}

// An application this program started is set up against dialogs and told to quit; one the
// user runs, or one another export of this program still uses, is not; one that holds
// documents the export did not open is handed to the user instead of quit. The export's own
// document is closed in every case.
TEST_F(ConvertClassTest, WhoseTheApplicationIsDecidesItsSetUpAndItsQuit) {
    const struct {
        const char* what;
        bool started, last;
        int othersOpen;
        bool setUp, quit, handedOver;
    } cases[] = {
        {"this program's, alone", true, true, 0, true, true, false},
        {"this program's, with a user's document", true, true, 1, true, false, true},
        {"this program's, still used by another export", true, false, 0, true, false, false},
        {"the user's", false, true, 0, false, false, false},
        {"the user's, with their documents", false, true, 2, false, false, false},
    };
    RegisterServers(true);
    for (const Family& family : kFamilies) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << family.name << ", " << c.what);
            m_recording = {};
            m_recording.byName = true;
            m_recording.startedByThisProgram = c.started;
            m_recording.lastExport = c.last;
            m_recording.documentsOfOthers = c.othersOpen;
            EXPECT_EQ(Run(family, 0).reason, FailureReason::None);
            const QStringList lines = m_recording.lines;
            const auto has = [&](const char* pattern) {
                return !lines.filter(QRegularExpression(QLatin1String(pattern))).isEmpty();
            };
            EXPECT_EQ(has("^application AutomationSecurity put\\(I4 3\\)$"), c.setUp);
            EXPECT_EQ(has("^application DisplayAlerts put"), c.setUp);
            // Settings of the table itself go to this program's application only.
            EXPECT_EQ(has("^application 0x[0-9a-f]+ put"),
                      c.started && QLatin1String(family.name) == QLatin1String("spreadsheet"));
            EXPECT_EQ(has("^application 0x(451|12e|7e5) call"), c.quit);
            EXPECT_EQ(has("^handed to the user$"), c.handedOver);
            EXPECT_EQ(has("^application Visible put"), c.handedOver);
            EXPECT_TRUE(has("^document 0x(451|115|7f7) call"));  // the export's document closed
            EXPECT_EQ(m_recording.live, 0);
        }
    }
}

TEST_F(ConvertClassTest, ServerThatCannotStartShowsTheFamilysMessageForTheSuite) {
    RegisterServers(false);
    for (const Family& family : kFamilies) {
        for (int suite : {0, 1}) {
            SCOPED_TRACE(testing::Message() << family.name << ", suite " << suite);
            test::MessageRecorder messages;
            m_recording = {};
            EXPECT_EQ(Run(family, suite).reason, FailureReason::EngineCannotStart);
            EXPECT_EQ(messages.messages(), QStringList{family.messages[suite]});
            EXPECT_EQ(m_recording.lines,
                      QStringList{QStringLiteral("create ") + family.progIds[suite]});
        }
    }
}

TEST_F(ConvertClassTest, OtherSuiteValuesDoNothing) {
    RegisterServers(true);
    for (const Family& family : kFamilies) {
        for (int suite : {2, -1}) {
            test::MessageRecorder messages;
            Run(family, suite);
            EXPECT_TRUE(messages.messages().isEmpty());
        }
    }
    EXPECT_TRUE(m_recording.lines.isEmpty());
}

}  // namespace
