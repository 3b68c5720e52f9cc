#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zelvo::smb {

// The SPNEGO token of the first session set-up: the GSS-API initial context
// token offering NTLMSSP as the only mechanism, with `ntlmNegotiate` as its
// mechToken. No reqFlags and no mechListMIC.
QByteArray spnegoInit(QByteArrayView ntlmNegotiate);

// The SPNEGO answer of the second session set-up: a NegTokenResp holding only
// `ntlmAuthenticate` as its responseToken.
QByteArray spnegoResp(QByteArrayView ntlmAuthenticate);

} // namespace zelvo::smb
