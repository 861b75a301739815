#pragma once

#include <QImage>
#include <QString>

namespace dravello {

// Loads the page PNG, composites it over white at the same pixel size and saves it at
// `pageImagePath` with the encoder that its extension selects (encoder defaults). Both
// paths may be the same file. A failed save shows "Image save failed!" through the
// message channel; the result tells the caller whether the image was saved.
bool SavePageImage(const QString& pagePngPath, const QString& pageImagePath);

// The compositing step of SavePageImage: `image` over white at its own size, as an image
// without alpha. Pixels that are already opaque are kept as they are.
QImage CompositeOverWhite(QImage image);

}  // namespace dravello
