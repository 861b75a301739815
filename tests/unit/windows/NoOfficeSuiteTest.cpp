// On a machine where the chosen suite is not registered (a fresh Wine prefix), every document
// fails where its suite would start: with the message of its family and suite, and the reason
// that says so; the next document is tried all the same.
#include <gtest/gtest.h>

#include <QStringList>

#include "TestSupport.h"
#include "export/ConvertClass.h"
#include "run/Messages.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

TEST(NoOfficeSuite, EveryFamilyFailsWithItsSuitesStartMessage) {
    using Export = ExportOutcome (ConvertClass::*)(const QString&, const QString&);
    struct Case {
        Export call;
        int suite;
        QString message;
    };
    const Case cases[] = {
        {&ConvertClass::DocToPdf, 0, Messages::CannotStartMsWord()},
        {&ConvertClass::DocToPdf, 1, Messages::CannotStartWpsWord()},
        {&ConvertClass::XlsToPdf, 0, Messages::CannotStartMsExcel()},
        {&ConvertClass::XlsToPdf, 1, Messages::CannotStartWpsExcel()},
        {&ConvertClass::PptToPdf, 0, Messages::CannotStartMsPpt()},
        {&ConvertClass::PptToPdf, 1, Messages::CannotStartWpsPpt()},
    };
    const int savedSuite = TheRunSettings().officeSuite;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        TheRunSettings().officeSuite = c.suite;
        test::MessageRecorder messages;
        ConvertClass convert;

        const ExportOutcome outcome =
            (convert.*c.call)(QStringLiteral("C:/资料/季度 报告/文档.docx"),
                              QStringLiteral("C:/temp/temp.pdf"));

        EXPECT_EQ(outcome.reason, FailureReason::EngineCannotStart);
        EXPECT_EQ(messages.messages(), QStringList{c.message});
    }
    TheRunSettings().officeSuite = savedSuite;
}

}  // namespace
