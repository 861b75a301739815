// Documents that name Chinese faces this platform lacks render in the stand-ins of the
// engine's replacement table, whichever of their names they use; English documents keep
// their metric-compatible faces.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "export/ConvertClass.h"
#include "render/PdfToImages.h"
#include "run/RunSettings.h"

using namespace dravello;
using namespace dravello::test;

namespace {

class FontReplacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        TheRunSettings().officeSuite = 0;
    }

    // The PDF the engine exports from a fixture.
    QString exportPdf(const char* fixture) {
        const QString pdf = m_work.filePath(QString::fromUtf8(fixture) + QStringLiteral(".pdf"));
        MessageRecorder messages;
        ConvertClass().DocToPdf(FixturePath(fixture), pdf);
        EXPECT_TRUE(messages.messages().isEmpty()) << fixture;
        return pdf;
    }

    // The text of a one-line fixture as the first page image shows it: the page cut to the
    // box of its ink.
    QImage textBand(const char* fixture) {
        const QString prefix = m_work.filePath(QString::fromUtf8(fixture) + QLatin1Char('-'));
        const RenderOutcome outcome =
            PdfToImages(exportPdf(fixture), prefix, 2, QStringLiteral(".png"));
        EXPECT_EQ(outcome.pagesWritten, 1) << fixture;
        const QImage page =
            QImage(prefix + QStringLiteral("0.png")).convertToFormat(QImage::Format_Grayscale8);
        int left = page.width(), top = page.height(), right = -1, bottom = -1;
        for (int y = 0; y < page.height(); ++y) {
            const uchar* line = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x) {
                if (line[x] > 160) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_GE(right, 0) << fixture << " shows no text";
        return page.copy(left, top, right - left + 1, bottom - top + 1);
    }

    QTemporaryDir m_work;
};

// The same line in 宋体, 黑体, 楷体 and 仿宋, each under its Chinese and its Latin name.
struct Face {
    const char* chinese;
    const char* latin;
};
constexpr Face kFaces[] = {{"face-song-zh.docx", "face-song-en.docx"},
                           {"face-hei-zh.docx", "face-hei-en.docx"},
                           {"face-kai-zh.docx", "face-kai-en.docx"},
                           {"face-fangsong-zh.docx", "face-fangsong-en.docx"}};

TEST_F(FontReplacementTest, FourChineseFacesStayFourFacesUnderEitherName) {
    std::vector<QImage> bands;
    for (const Face& face : kFaces) {
        bands.push_back(textBand(face.chinese));
        EXPECT_TRUE(textBand(face.latin) == bands.back())
            << face.latin << " draws other glyphs than " << face.chinese;
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        for (size_t j = i + 1; j < bands.size(); ++j) {
            EXPECT_FALSE(bands[i] == bands[j])
                << kFaces[i].chinese << " and " << kFaces[j].chinese << " draw the same glyphs";
        }
    }
}

TEST_F(FontReplacementTest, EnglishFacesKeepTheirMetricCompatibleStandIns) {
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {exportPdf("english-faces.docx")});
    ASSERT_TRUE(pdffonts.waitForFinished(30'000));
    const QString fonts = QString::fromUtf8(pdffonts.readAllStandardOutput());
    // Calibri, Cambria, Arial, Times New Roman and Courier New.
    for (const char* embedded :
         {"+Carlito", "+Caladea", "+LiberationSans", "+LiberationSerif", "+LiberationMono"}) {
        EXPECT_TRUE(fonts.contains(QLatin1String(embedded))) << embedded << " missing in\n"
                                                             << fonts.toStdString();
    }
}

}  // namespace
