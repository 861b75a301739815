#include "ui/UiFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QList>
#include <QStringList>

namespace dravello {

namespace {

bool HasChinese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

// Pan-CJK families come in one variant per region ("Noto Sans CJK HK", "... JP", "... SC"),
// each with every glyph; the Simplified Chinese one draws the shapes and the punctuation that
// mainland text expects (its comma sits at the foot of the line, not in the middle).
bool NamesSimplifiedChinese(const QString& family) {
    return family.endsWith(QStringLiteral(" SC")) || family.endsWith(QStringLiteral(" CN"));
}

}  // namespace

QString ChineseUiFontFamily() {
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return PickChineseUiFamily(system, HasChinese(system),
                               QFontDatabase::families(QFontDatabase::SimplifiedChinese),
                               PlatformChineseUiFaces());
}

QString PickChineseUiFamily(const QString& system, bool systemHasChinese,
                            const QStringList& chinese, const QStringList& platformFaces) {
    if (systemHasChinese) return system;
    for (const QString& face : platformFaces)
        if (chinese.contains(face, Qt::CaseInsensitive)) return face;
    QStringList sans;
    for (const QString& family : chinese)
        if (family.contains(QStringLiteral("Sans")) && !family.contains(QStringLiteral("Mono")))
            sans << family;
    for (const QString& family : sans)
        if (NamesSimplifiedChinese(family)) return family;
    if (!sans.isEmpty()) return sans.first();
    return chinese.isEmpty() ? system : chinese.first();
}

void UseChineseUiFontEverywhere() {
    QFont font = QApplication::font();
    font.setFamily(ChineseUiFontFamily());
    QApplication::setFont(font);
}

}  // namespace dravello
