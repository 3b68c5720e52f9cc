#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zelvo::smb {

// The MD4 digest (RFC 1320), 16 bytes. Written here because OpenSSL 3 keeps
// MD4 only in its legacy provider, which is often not loaded; NTLM needs it
// for the password hash.
QByteArray md4(QByteArrayView data);

} // namespace zelvo::smb
