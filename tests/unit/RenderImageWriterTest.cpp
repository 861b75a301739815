/*
 * Checks SavePageImage by running it on small PNGs written to a temporary folder and looking at
 * the file it leaves there. One test feeds blocks of known alpha through several suffixes and
 * compares the decoded colours with their values over white, another demands exact pixels for an
 * opaque page, and the last expects failures to give one message and no file. The tests share only
 * constants and helpers, and every case has its own folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "render/SavePageImage.h"

using namespace dravello;

namespace {

constexpr int kBlock = 16;

// Four 16 x 16 blocks, left to right: transparent, black at half alpha, opaque red, blue at a
// quarter alpha, each with the colour it must have over white.
struct Block {
    QRgb source;
    QRgb overWhite;
};
// Over white a channel becomes c * a / 255 + 255 - a: black at alpha 128 gives 127, and blue at
// alpha 64 gives 191, 191, 255. The loops below count to 4, so a new block means changing them
// too.
const Block kBlocks[] = {
    {qRgba(0, 0, 0, 0), qRgb(255, 255, 255)},
    {qRgba(0, 0, 0, 128), qRgb(127, 127, 127)},
    {qRgba(255, 0, 0, 255), qRgb(255, 0, 0)},
    {qRgba(0, 0, 255, 64), qRgb(191, 191, 255)},
};

QImage BlocksImage() {
    QImage image(kBlock * 4, kBlock, QImage::Format_ARGB32);
    for (int b = 0; b < 4; ++b)
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock; ++x) image.setPixel(b * kBlock + x, y, kBlocks[b].source);
    return image;
}

// The largest difference of any one colour channel; alpha is ignored.
int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

struct WriteCase {
    const char* fileName;  // written beside the page PNG "page.png"
    const char* format;    // what the file must be, whatever the case of its suffix
    int tolerance;         // per channel, for lossy encoders
};

const WriteCase kWriteCases[] = {
    {"page.jpg", "jpeg", 6}, {"PAGE.JPG", "jpeg", 6}, {"page.jpeg", "jpeg", 6},
    {"page.bmp", "bmp", 0},  {"page.Bmp", "bmp", 0},  {"page.png", "png", 0},  // same file
};

TEST(SavePageImage, CompositesOverWhiteWithTheSuffixEncoderAtTheSameSize) {
    for (const auto& c : kWriteCases) {
        SCOPED_TRACE(c.fileName);
        QTemporaryDir dir;
        const QString png = dir.filePath("page.png");
        const QString target = dir.filePath(c.fileName);
        ASSERT_TRUE(BlocksImage().save(png));
        test::MessageRecorder messages;

        EXPECT_TRUE(SavePageImage(png, target));

        EXPECT_TRUE(messages.messages().isEmpty());
        QImageReader reader(target);
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage written = reader.read();
        // Stops here on a failed read or wrong size, since the pixel positions below would then be
        // out of range.
        ASSERT_EQ(written.size(), QSize(kBlock * 4, kBlock));
        // For "page.png" the target replaces its own ARGB source, so a file left untouched would
        // fail here.
        EXPECT_FALSE(written.hasAlphaChannel());
        for (int b = 0; b < 4; ++b) {
            // The centre of each block, away from the lossy encoders' block edges.
            const QRgb pixel = written.pixel(b * kBlock + kBlock / 2, kBlock / 2);
            EXPECT_LE(ChannelDistance(pixel, kBlocks[b].overWhite), c.tolerance)
                << "block " << b << " is " << std::hex << pixel;
        }
    }
}

TEST(SavePageImage, OpaquePageKeepsItsPixels) {
    QTemporaryDir dir;
    QImage page(50, 30, QImage::Format_ARGB32);
    // The factors keep channels below 256 (49 * 5 = 245, 29 * 8 = 232), so nothing wraps and every
    // pixel is distinct.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgba(x * 5, y * 8, 77, 255));
    ASSERT_TRUE(page.save(dir.filePath("0.png")));

    ASSERT_TRUE(SavePageImage(dir.filePath("0.png"), dir.filePath("0.bmp")));

    // QImage equality also compares formats, so both sides are brought to RGB32 first.
    EXPECT_EQ(QImage(dir.filePath("0.bmp")).convertToFormat(QImage::Format_RGB32),
              page.convertToFormat(QImage::Format_RGB32));
}

TEST(SavePageImage, FailedSaveShowsTheMessageOnceAndWritesNothing) {
    struct FailCase {
        const char* name;
        const char* source;  // relative to the folder; "page.png" exists
        const char* target;  // "dir.jpg" is a directory
    };
    const FailCase cases[] = {
        {"no encoder for the suffix", "page.png", "page.xyz"},
        {"no suffix", "page.png", "page"},
        {"target is a directory", "page.png", "dir.jpg"},
        {"page PNG missing", "missing.png", "page.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(BlocksImage().save(dir.filePath("page.png")));
        // The suffix has an encoder, so this case fails on the path and not on the format.
        ASSERT_TRUE(QDir(dir.path()).mkdir("dir.jpg"));
        test::MessageRecorder messages;

        EXPECT_FALSE(SavePageImage(dir.filePath(c.source), dir.filePath(c.target)));

        EXPECT_EQ(messages.messages(), QStringList{"Image save failed!"});
        // isFile and not exists, because "dir.jpg" is still there as a directory.
        EXPECT_FALSE(QFileInfo(dir.filePath(c.target)).isFile());
    }
}

}  // namespace
