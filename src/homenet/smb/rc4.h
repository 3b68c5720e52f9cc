#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zelvo::smb {

// Plain RC4 (the common key schedule, no key stream discarded) over `data`.
// Written here because OpenSSL 3 keeps RC4 only in its legacy provider; NTLM
// needs it for the session key exchange. An empty key gives an empty result.
QByteArray rc4(QByteArrayView key, QByteArrayView data);

} // namespace zelvo::smb
