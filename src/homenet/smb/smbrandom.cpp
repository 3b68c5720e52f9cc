/*
 * Fills byte arrays by calling the held source once per byte, in order, so a fixed source gives a
 * repeatable result.
 */
#include "homenet/smb/smbrandom.h"

#include <QRandomGenerator>
#include <utility>

namespace zelvo::smb {

SmbRandom::SmbRandom()
    : _source([] { return quint8(QRandomGenerator::system()->generate()); })
{
}

SmbRandom::SmbRandom(ByteSource source)
    : _source(std::move(source))
{
}

QByteArray SmbRandom::bytes(int count) const
{
    QByteArray out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        out[i] = char(_source());
    return out;
}

} // namespace zelvo::smb
