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

}  // namespace

QString ChineseUiFontFamily() {
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (HasChinese(system)) return system;
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : chinese)
        if (family.contains(QStringLiteral("Sans")) && !family.contains(QStringLiteral("Mono")))
            return family;
    return chinese.isEmpty() ? system : chinese.first();
}

void UseChineseUiFontEverywhere() {
    QFont font = QApplication::font();
    font.setFamily(ChineseUiFontFamily());
    QApplication::setFont(font);
}

}  // namespace dravello
