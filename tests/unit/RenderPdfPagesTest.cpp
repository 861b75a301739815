#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdio>

#include "PdfFixtures.h"
#include "TestSupport.h"
#include "platform/FileBytes.h"
#include "render/PdfToImages.h"
#include "render/SavePageImage.h"

using namespace dravello;
using Status = RenderOutcome::Status;

namespace {

// Collects what is written to file descriptor 2 while it lives.
class StderrCapture {
  public:
    StderrCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { Restore(); }
    QString Text() {
        Restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

  private:
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

struct RenderCase {
    int level;
    const char* extension;
    QSize pixels;       // of every page image of a 612 x 792 pt page
    QStringList files;  // the document folder afterwards
};

TEST(PdfToImages, PageFilesAtEachLevelAndFormat) {
    const RenderCase cases[] = {
        {1, ".jpg", {612, 792}, {"0.jpg", "1.jpg", "2.jpg"}},
        {2, ".bmp", {1224, 1584}, {"0.bmp", "1.bmp", "2.bmp"}},
        {3, ".png", {1836, 2376}, {"0.png", "1.png", "2.png"}},
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath("three.pdf");
    ASSERT_TRUE(test::WriteTestPdf(pdf, 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString folder = dir.filePath(QString::number(c.level)) + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        StderrCapture err;

        const RenderOutcome outcome = PdfToImages(pdf, folder, c.level, c.extension);

        EXPECT_EQ(err.Text(), "");
        EXPECT_EQ(outcome.status, Status::Rendered);
        EXPECT_EQ(outcome.pageCount, 3);
        EXPECT_EQ(outcome.pagesWritten, 3);
        EXPECT_EQ(FilesIn(folder), c.files);
        for (const QString& file : c.files) {
            const QImage image(folder + file);
            ASSERT_EQ(image.size(), c.pixels) << file.toStdString();
            // The page's box is dark; the unpainted rest of the page (transparent in the
            // rendering) is white.
            const int level = c.level;
            EXPECT_LT(qGray(image.pixel(80 * level, 60 * level)), 100);
            for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                        QPoint(300 * level, 400 * level)})
                EXPECT_EQ(image.pixel(corner) | 0xff000000, 0xffffffff);
        }
    }
}

// The page images of the Linux and the Windows build are the same files, byte for byte: the
// same MuPDF, fonts, image libraries and page PNG writer on both. The table holds the start
// of each page image's SHA-256 as the Linux build of Debian 12 writes it; a failure prints
// the whole table as this build wrote it.
TEST(PdfToImages, TheSameBytesOnEveryPlatform) {
    struct Expected {
        int level;
        const char* extension;
        const char* page1;
        const char* page2;
    };
    const Expected expected[] = {
        {1, ".jpg", "5bd1e9d194791d60", "4f1f14807f622aa4"},
        {1, ".png", "b655bc8153b05dc9", "13cb9dd34573b5d5"},
        {1, ".bmp", "21ad0f87566f2fc5", "186e4d1415faf532"},
        {2, ".jpg", "0ee6dcb5acc6ff63", "8468ccc71ebf328a"},
        {2, ".png", "3902efef624ba26c", "c9213e057b3a78db"},
        {2, ".bmp", "36a833ed786a581c", "a24adae2b22a33d8"},
        {3, ".jpg", "956852f4a5e2adc3", "26c5ed8b797b1974"},
        {3, ".png", "47998c39d6a256b5", "eee3888bb760b7fa"},
        {3, ".bmp", "270c458659d39e5d", "9a398038c80e110d"},
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath("two.pdf");
    ASSERT_TRUE(test::WriteTestPdf(pdf, 2));
    QString written;
    bool same = true;
    for (const Expected& e : expected) {
        const QString folder = dir.filePath(QString::number(e.level) + e.extension) + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(PdfToImages(pdf, folder, e.level, e.extension).pagesWritten, 2);
        QStringList hashes;
        for (int page = 0; page < 2; ++page) {
            QFile file(folder + QString::number(page) + e.extension);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            hashes << QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                          .toHex()
                          .left(16);
        }
        same = same && hashes == QStringList{e.page1, e.page2};
        written += QStringLiteral("{%1, \"%2\", \"%3\", \"%4\"},\n")
                       .arg(e.level)
                       .arg(e.extension, hashes[0], hashes[1]);
    }
    EXPECT_TRUE(same) << written.toStdString();
}

TEST(PdfToImages, AnA0PageAtTheLargeSizeKeepsItsFullPixelSize) {
    // 2384 x 3370 pt at 216 pixels per inch: its page PNG decodes to 276 MB, more than an
    // image reader takes unless told otherwise.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("a0.pdf");
    ASSERT_TRUE(test::WriteTestPdf(pdf, 1, 2384, 3370));
    test::MessageRecorder messages;
    StderrCapture err;

    const RenderOutcome outcome = PdfToImages(pdf, dir.path() + "/", 3, ".jpg");

    EXPECT_EQ(err.Text(), "");
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(outcome.status, Status::Rendered);
    EXPECT_EQ(outcome.pagesWritten, 1);
    EXPECT_EQ(QImageReader(dir.filePath("0.jpg")).size(), QSize(7152, 10110));
}

TEST(PdfToImages, ChineseAndLongFolderNames) {
    // Twelve levels of 40 Chinese characters: over 1400 bytes of UTF-8, no fixed limit.
    QString longFolder;
    for (int level = 0; level < 12; ++level) longFolder += QString(40, QChar(u'页')) + "/";
    const QString folders[] = {"转换结果20160309150405/报告 一_word/", longFolder};
    for (const QString& relative : folders) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(relative);
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString pdf = dir.filePath("临时 文件.pdf");
        ASSERT_TRUE(test::WriteTestPdf(pdf, 2));

        const RenderOutcome outcome = PdfToImages(pdf, folder, 1, ".jpg");

        EXPECT_EQ(outcome.status, Status::Rendered);
        EXPECT_EQ(outcome.pagesWritten, 2);
        EXPECT_EQ(FilesIn(folder), QStringList({"0.jpg", "1.jpg"}));
    }
}

struct FailureCase {
    const char* name;
    std::function<bool(const QString& pdf)> writePdf;  // nothing written: the PDF is missing
    const char* folder;                                // relative; "doc/" exists
    Status status;
    const char* line;  // the stderr line, or its beginning when it ends in ": "
    int pageCount;
    QStringList files;  // in "doc/" afterwards
};

TEST(PdfToImages, FailuresWriteOneLineAndKeepEarlierPages) {
    const FailureCase cases[] = {
        {"missing PDF", {}, "doc/", Status::CannotOpen, "cannot open document: ", 0, {}},
        {"not a PDF",
         [](const QString& pdf) {
             QFile file(pdf);
             return file.open(QIODevice::WriteOnly) && file.write("not a pdf at all") > 0;
         },
         "doc/",
         Status::CannotOpen,
         "cannot open document: ",
         0,
         {}},
        {"no pages",
         test::WriteEmptyPdf,
         "doc/",
         Status::NoPages,
         "page number out of range: 1 (page count 0)",
         0,
         {}},
        {"third page broken",
         test::WriteBrokenThirdPagePdf,
         "doc/",
         Status::CannotRender,
         "cannot render page: ",
         3,
         {"0.jpg", "1.jpg"}},
        {"document folder missing",
         [](const QString& pdf) { return test::WriteTestPdf(pdf, 2); },
         "missing/",
         Status::CannotWritePng,
         "cannot save page: ",
         2,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("temp.pdf");
        if (c.writePdf) {
            ASSERT_TRUE(c.writePdf(pdf));
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir("doc"));
        test::MessageRecorder messages;
        StderrCapture err;

        const RenderOutcome outcome = PdfToImages(pdf, dir.filePath(c.folder), 1, ".jpg");

        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(err.Text(), outcome.message + "\n");
        if (line.endsWith(": ")) {
            EXPECT_TRUE(outcome.message.startsWith(line)) << outcome.message.toStdString();
            EXPECT_GT(outcome.message.size(), line.size());  // MuPDF's reason follows
        } else {
            EXPECT_EQ(outcome.message, line);
        }
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.pageCount, c.pageCount);
        EXPECT_EQ(outcome.pagesWritten, c.files.size());
        EXPECT_EQ(FilesIn(dir.filePath("doc")), c.files);
        EXPECT_TRUE(messages.messages().isEmpty());
    }
}

TEST(PdfToImages, FailedImageSaveLeavesNoFileForThatPage) {
    struct SaveCase {
        const char* name;
        const char* extension;
        int messages;
        QStringList files;  // "0.jpg" is made a directory beforehand
    };
    const SaveCase cases[] = {
        {"target is a directory", ".jpg", 1, {"0.jpg", "1.jpg"}},
        {"no encoder for the extension", ".xyz", 2, {"0.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("temp.pdf");
        ASSERT_TRUE(test::WriteTestPdf(pdf, 2));
        const QString folder = dir.filePath("doc/");
        ASSERT_TRUE(QDir().mkpath(folder + "0.jpg"));
        test::MessageRecorder messages;

        const RenderOutcome outcome = PdfToImages(pdf, folder, 1, c.extension);

        EXPECT_EQ(outcome.status, Status::Rendered);
        EXPECT_EQ(outcome.pagesWritten, 2 - c.messages);
        EXPECT_EQ(messages.messages(), QStringList(c.messages, "Image save failed!"));
        EXPECT_EQ(FilesIn(folder), c.files);
        EXPECT_TRUE(QFileInfo(folder + "0.jpg").isDir());
    }
}

TEST(PdfToImages, StopIsAskedBeforeEachPage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("temp.pdf");
    ASSERT_TRUE(test::WriteTestPdf(pdf, 3));
    int asked = 0;

    const RenderOutcome outcome =
        PdfToImages(pdf, dir.path() + "/", 1, ".png", [&] { return ++asked == 2; });

    EXPECT_EQ(asked, 2);
    EXPECT_EQ(outcome.status, Status::Stopped);
    EXPECT_EQ(outcome.pageCount, 3);
    EXPECT_EQ(outcome.pagesWritten, 1);
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"0.png", "temp.pdf"}));
}

// Page PNGs given a place of their own (a run into a shared run folder keeps them in its
// private workspace) never touch the document folder, where a folder named "0.png" would
// stop page 0; with ".png" the page image is written from there into the document folder. In
// both cases no page PNG is left behind.
TEST(PdfToImages, PagePngsInAPlaceOfTheirOwn) {
    for (const char* extension : {".jpg", ".png"}) {
        SCOPED_TRACE(extension);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("temp-3.pdf");
        ASSERT_TRUE(test::WriteTestPdf(pdf, 2));
        const QString folder = dir.filePath("doc/");
        ASSERT_TRUE(QDir().mkpath(folder + "0.png/"));
        test::MessageRecorder messages;

        const RenderOutcome outcome =
            PdfToImages(pdf, folder, 1, extension, {}, dir.filePath("temp-3-"));

        EXPECT_EQ(outcome.status, Status::Rendered);
        const bool png = QString::fromLatin1(extension) == ".png";
        EXPECT_EQ(outcome.pagesWritten, png ? 1 : 2);
        EXPECT_EQ(FilesIn(folder),
                  png ? QStringList({"0.png", "1.png"}) : QStringList({"0.jpg", "0.png", "1.jpg"}));
        EXPECT_EQ(FilesIn(dir.path()), QStringList({"doc", "temp-3.pdf"}));
    }
}

// A page PNG cut short (as a file on a network file system can be) is a page that cannot be
// loaded: a line on stderr and no page image, never a crash.
TEST(SavePageImage, PagePngCutShortFailsThatPage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("temp.pdf");
    ASSERT_TRUE(test::WriteTestPdf(pdf, 1));
    ASSERT_TRUE(QDir().mkdir(dir.filePath("whole")));
    ASSERT_EQ(PdfToImages(pdf, dir.filePath("whole/"), 1, ".png").pagesWritten, 1);
    QFile whole(dir.filePath("whole/0.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The signature only; the header; half the image data.
    for (const qsizetype kept : {qsizetype(8), qsizetype(40), bytes.size() / 2}) {
        SCOPED_TRACE(kept);
        const QString cut = dir.filePath("cut.png");
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.left(kept));
        file.close();
        test::MessageRecorder messages;
        StderrCapture captured;
        EXPECT_FALSE(SavePageImage(cut, dir.filePath("page.jpg")));
        const QString text = captured.Text();
        EXPECT_TRUE(text.contains("cannot load page image cut.png: ")) << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("page.jpg")));
    }
}

// A file read rather than mapped (as one on a network file system is) gives the same bytes, and
// one cut short gives what is there.
TEST(FileBytes, ReadOrMappedAlike) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bytes");
    QByteArray bytes(300'000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    for (const bool mapLocal : {true, false}) {
        SCOPED_TRACE(mapLocal);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        {
            const FileBytes read(path, mapLocal);
            EXPECT_EQ(
                QByteArray(reinterpret_cast<const char*>(read.data()), qsizetype(read.size())),
                bytes);
            if (!mapLocal && !FileBytes::MapsEveryFile()) {
                EXPECT_FALSE(read.mapped());
            }
        }
        // (Windows cuts no file while it is mapped.)
        ASSERT_TRUE(file.resize(1000));
        const FileBytes cut(path, mapLocal);
        EXPECT_EQ(cut.size(), 1000u);
    }
    EXPECT_EQ(FileBytes(dir.filePath("missing")).data(), nullptr);
}

}  // namespace
