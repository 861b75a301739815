/*
 * Maps document keys to parts by arithmetic on the key alone, sharing no state.
 */
#include "list/DocumentShard.h"

#include <QCryptographicHash>

#include "run/OutputLayout.h"

namespace dravello {

int ShardIndexOf(const QString& key, int count) {
    // Also keeps a count of zero from reaching the modulo below.
    if (count <= 1) return 0;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    quint64 value = 0;
    // Without the cast, a byte of 0x80 or more could sign-extend over the bits already gathered.
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<quint8>(digest[i]);
    return static_cast<int>(value % static_cast<quint64>(count));
}

bool DocumentShard::holds(const QString& key) const {
    return ShardIndexOf(key, count) == index;
}

QString KeyInFolder(const QString& folderEntry, const QString& fileName) {
    return folderEntry.endsWith(kPathSeparator) ? folderEntry + fileName
                                                : folderEntry + kPathSeparator + fileName;
}

}  // namespace dravello
