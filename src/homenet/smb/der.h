#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zelvo::smb {

// One DER element: the tag, the definite length (short form below 128, else
// 0x80 plus the count of big-endian length bytes) and the content. Only
// writing is needed: the server's SPNEGO answer is searched, not parsed.
QByteArray der(quint8 tag, QByteArrayView content);

} // namespace zelvo::smb
