/*
 * Checks the pure text rules that turn a document path into output names, and the step that turns
 * the values of the controls into run settings. No files are touched: the paths are only strings.
 * The layout tests go from the parts of a file name to the document's folder and then to the page
 * files in it. The capture test applies several inputs to one settings object, because what an
 * input leaves unchanged matters as much as what it sets.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "run/OutputLayout.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

struct LayoutCase {
    const char* path;
    const char* fileName;
    const char* baseName;
    const char* extensionPart;
    ExportFamily family;
    const char* documentFolder;  // with R for the run folder
};

// In these rows the file name splits at its first dot: plan.final.doc gives "plan" and
// ".final.doc". Without a dot the base is empty and the whole name is the extension part, so mydoc
// goes to "R/_word/". The two parts joined give the file name back. The folder depends on the base
// name only, so report.doc and report.docx would share one.
const LayoutCase kLayoutCases[] = {
    {"D:/docs/report.docx", "report.docx", "report", ".docx", ExportFamily::Word, "R/report_word/"},
    {"D:/docs/plan.final.doc", "plan.final.doc", "plan", ".final.doc", ExportFamily::Word,
     "R/plan_word/"},
    {"D:/docs/mydoc", "mydoc", "", "mydoc", ExportFamily::Word, "R/_word/"},
    {"D:/docs/doc.doc", "doc.doc", "doc", ".doc", ExportFamily::Word, "R/doc_word/"},
    // Upper-case extensions belong to their family as lower-case ones do.
    {"D:/docs/REPORT.DOC", "REPORT.DOC", "REPORT", ".DOC", ExportFamily::Word, "R/REPORT_word/"},
    {"/x/X.DOCX", "X.DOCX", "X", ".DOCX", ExportFamily::Word, "R/X_word/"},
    {"/x/Y.XLS", "Y.XLS", "Y", ".XLS", ExportFamily::Spreadsheet, "R/Y_excel/"},
    {"/x/Talk.PptX", "Talk.PptX", "Talk", ".PptX", ExportFamily::Presentation, "R/Talk_ppt/"},
    {"D:/docs/sheet.xlsx", "sheet.xlsx", "sheet", ".xlsx", ExportFamily::Spreadsheet,
     "R/sheet_excel/"},
    // beyond the table: a leading dot, the key order, no separator, presentations
    {"/x/.hidden.doc", ".hidden.doc", "", ".hidden.doc", ExportFamily::Word, "R/_word/"},
    {"/x/a.xls.doc", "a.xls.doc", "a", ".xls.doc", ExportFamily::Word, "R/a_word/"},
    {"talk.pptx", "talk.pptx", "talk", ".pptx", ExportFamily::Presentation, "R/talk_ppt/"},
    {"/x/notes.txt", "notes.txt", "notes", ".txt", ExportFamily::None, "R"},
    {"/x/中文 名.docx", "中文 名.docx", "中文 名", ".docx", ExportFamily::Word, "R/中文 名_word/"},
};

TEST(OutputLayout, ExampleTable) {
    for (const auto& c : kLayoutCases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOf(path), QString::fromUtf8(c.fileName));
        EXPECT_EQ(BaseNameOf(path), QString::fromUtf8(c.baseName));
        EXPECT_EQ(ExtensionPartOf(path), QString::fromUtf8(c.extensionPart));
        EXPECT_EQ(ExportFamilyOf(path), c.family);
        EXPECT_EQ(DocumentFolderOf("R", path), QString::fromUtf8(c.documentFolder));
    }
}

// The folder already ends with a separator, and the page number is added as it is, without leading
// zeros: 0.jpg and 10.jpg.
TEST(OutputLayout, PageFilesAndRunFolderName) {
    EXPECT_EQ(PageFilePath("R/report_word/", 0, ".jpg"), "R/report_word/0.jpg");
    EXPECT_EQ(PageFilePath("R/report_word/", 10, ".jpg"), "R/report_word/10.jpg");
    // Single-digit months, days, minutes and seconds show the padding to two digits: 9 March,
    // 15:04:05 becomes 20160309150405.
    const QDateTime start(QDate(2016, 3, 9), QTime(15, 4, 5));
    EXPECT_EQ(RunFolderName(start), QStringLiteral("转换结果20160309150405"));
}

// The calls build on each other, so their order must stay: each expects some values left by the
// one before.
TEST(RunSettingsCapture, FromControlValues) {
    RunSettings settings;
    RunCaptureInput input{
        {"/a/x.docx", "/b/y.doc"}, SizeButton::Medium, "JPG", "MS Office", "/out"};
    CaptureRunSettings(settings, input, "转换结果20160309150405");
    EXPECT_EQ(settings.documentPaths, QStringList({"/a/x.docx", "/b/y.doc"}));
    EXPECT_EQ(settings.imageSizeLevel, 2);
    EXPECT_EQ(settings.imageExtension, ".jpg");
    EXPECT_EQ(settings.officeSuite, 0);
    EXPECT_EQ(settings.runFolder, QStringLiteral("/out/转换结果20160309150405"));

    // WPS then MS Office; unknown texts keep the previous values; a trailing separator
    // still gets one appended.
    CaptureRunSettings(settings, {{}, SizeButton::Large, "PNG", "WPS", "/out/"}, "N");
    EXPECT_EQ(settings.imageSizeLevel, 3);
    EXPECT_EQ(settings.imageExtension, ".png");
    EXPECT_EQ(settings.officeSuite, 1);
    EXPECT_EQ(settings.runFolder, "/out//N");
    // With no size button chosen, the level stays at the 3 set by Large above.
    CaptureRunSettings(settings, {{}, SizeButton::None, "png", "MS Office", "/o"}, "N");
    EXPECT_EQ(settings.imageSizeLevel, 3);
    EXPECT_EQ(settings.imageExtension, ".png");
    EXPECT_EQ(settings.officeSuite, 0);
    // "Other" leaves the suite at the 0 that "MS Office" set in the call before.
    CaptureRunSettings(settings, {{}, SizeButton::Small, "BMP", "Other", "/o"}, "");
    EXPECT_EQ(settings.imageSizeLevel, 1);
    EXPECT_EQ(settings.imageExtension, ".bmp");
    EXPECT_EQ(settings.officeSuite, 0);
    // An empty run folder name still leaves the separator after the output folder.
    EXPECT_EQ(settings.runFolder, "/o/");
}

}  // namespace
