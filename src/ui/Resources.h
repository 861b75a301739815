#pragma once

#include <QIcon>
#include <QImage>

namespace dravello {

// The 64 x 64 logo painted by the main window and the about box.
QImage LogoImage();
// The application icon.
QIcon ApplicationIcon();

}  // namespace dravello
