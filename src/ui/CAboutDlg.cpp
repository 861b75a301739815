#include "ui/CAboutDlg.h"

#include <QFontInfo>
#include <QPainter>
#include <QPushButton>
#include <QtMath>

#include "ui/DesktopShell.h"
#include "ui/DialogUnits.h"
#include "ui/MainBackground.h"
#include "ui/Resources.h"
#include "ui/UiFont.h"
#include "ui/UiTexts.h"

namespace dravello {

namespace {

constexpr int kWidthUnits = 235;
constexpr int kHeightUnits = 136;
constexpr int kDialogFontPoints = 9;
constexpr int kTextPoints = 10;
constexpr QPoint kMakerNameAt(35, 105);
constexpr QRect kAboutTextRect(QPoint(130, 20), QPoint(349, 219));
constexpr QPoint kLogoAt(30, 40);

// The advance from one line of the about text to the next. Fonts with tall ascenders (the
// CJK faces here measure nearly 1.5 em) would push the eighth line under the buttons; the
// lines are set at 1.3 em, as the classic dialog fonts are.
int LineAdvance(const QPainter& painter) {
    const int tight = qCeil(QFontInfo(painter.font()).pixelSize() * 1.3);
    return qMin(painter.fontMetrics().height(), tight);
}

// Black text on a white box of the text's own width and one line's height, as the about
// box draws its texts.
void DrawOnWhite(QPainter& painter, QPoint topLeft, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = LineAdvance(painter);
    painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(text), height)), Qt::white);
    painter.setPen(Qt::black);
    const int baseline = topLeft.y() + (height + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPoint(topLeft.x(), baseline), text);
}

}  // namespace

CAboutDlg::CAboutDlg(DesktopShell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    UiTexts& texts = TheUiTexts();
    if (texts.fontFace.isEmpty()) texts.fontFace = ChineseUiFontFamily();  // no main window yet
    setWindowTitle(texts.aboutTitle);
    setFixedSize(DialogUnitsToPixelsX(kWidthUnits), DialogUnitsToPixelsY(kHeightUnits));
    setFont(QFont(texts.fontFace, kDialogFontPoints));

    auto* website = new QPushButton(texts.aboutWebsiteText, this);
    website->setObjectName(QStringLiteral("aboutWebsiteButton"));
    website->setGeometry(DialogUnitsToPixels(94, 108, 62, 14));
    connect(website, &QPushButton::clicked, this, &CAboutDlg::OnVisitWebsite);

    auto* shop = new QPushButton(texts.aboutShopText, this);
    shop->setObjectName(QStringLiteral("aboutShopButton"));
    shop->setGeometry(DialogUnitsToPixels(164, 108, 62, 14));
    connect(shop, &QPushButton::clicked, this, &CAboutDlg::OnVisitShop);

    // The first button takes the focus, so Enter opens the website; Esc closes the box.
    website->setFocus();
}

void CAboutDlg::OnVisitWebsite() {
    m_shell.open(TheUiTexts().websiteUrl);
}

void CAboutDlg::OnVisitShop() {
    m_shell.open(TheUiTexts().shopUrl);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    const UiTexts& texts = TheUiTexts();
    QPainter painter(this);
    painter.fillRect(rect(), kWindowGrey);
    painter.setFont(QFont(texts.fontFace, kTextPoints));
    DrawOnWhite(painter, kMakerNameAt, texts.makerName);
    // Line by line from the rectangle's top-left corner, broken only at the text's own
    // line breaks and clipped to the rectangle.
    painter.setClipRect(kAboutTextRect);
    const int lineHeight = LineAdvance(painter);
    const QStringList lines = texts.aboutText.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        DrawOnWhite(painter, kAboutTextRect.topLeft() + QPoint(0, i * lineHeight), lines[i]);
    painter.setClipping(false);
    painter.drawImage(kLogoAt, LogoImage());
}

}  // namespace dravello
