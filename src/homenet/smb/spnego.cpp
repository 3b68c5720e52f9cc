/*
 * Wraps the two NTLM messages of a session set-up in SPNEGO's nested DER structures, built from
 * the innermost element outwards.
 */
#include "homenet/smb/spnego.h"

#include "homenet/smb/der.h"

namespace zelvo::smb {

namespace spnego_detail {

constexpr quint8 Application0 = 0x60;
constexpr quint8 Oid = 0x06;
constexpr quint8 Sequence = 0x30;
constexpr quint8 OctetString = 0x04;
constexpr quint8 Context0 = 0xA0;
constexpr quint8 Context1 = 0xA1;
constexpr quint8 Context2 = 0xA2;

} // namespace spnego_detail

QByteArray spnegoInit(QByteArrayView ntlmNegotiate)
{
    using namespace spnego_detail;
    static const QByteArray spnegoOid = QByteArray::fromHex("2b0601050502");             // 1.3.6.1.5.5.2
    static const QByteArray ntlmsspOid = QByteArray::fromHex("2b06010401823702020a");    // 1.3.6.1.4.1.311.2.2.10
    // A list with one entry. It goes before mechToken because the fields of the sequence follow
    // their context tag numbers, 0 then 2.
    const QByteArray mechTypes = der(Context0, der(Sequence, der(Oid, ntlmsspOid)));
    const QByteArray mechToken = der(Context2, der(OctetString, ntlmNegotiate));
    const QByteArray negTokenInit = der(Sequence, mechTypes + mechToken);
    // Only this first token has the outer wrapper with the SPNEGO OID; spnegoResp starts directly
    // at its context tag.
    return der(Application0, der(Oid, spnegoOid) + der(Context0, negTokenInit));
}

QByteArray spnegoResp(QByteArrayView ntlmAuthenticate)
{
    using namespace spnego_detail;
    return der(Context1, der(Sequence, der(Context2, der(OctetString, ntlmAuthenticate))));
}

} // namespace zelvo::smb
