#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>

namespace zelvo::test {

// Writes `size` bytes of random data, in 4 MiB blocks of one random block
// each marked differently (so no block repeats verbatim).
inline bool writeRandomFile(const QString &path, qint64 size, quint32 seed = 7)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(seed);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 left = size; left > 0; left -= block.size()) {
        block[0] = char(left);
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    }
    return true;
}

} // namespace zelvo::test
