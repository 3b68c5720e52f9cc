// A DNS answer from the LAN (its first two bytes are the query id asked).
#include "features/remoteaccess/dns.h"
#include "fuzz/fuzztarget.h"

ZELVO_FUZZ_TARGET(dns)
{
    const QByteArray bytes = input.toByteArray();
    const quint16 id = bytes.size() >= 2 ? quint16((quint8(bytes[0]) << 8) | quint8(bytes[1])) : 0;
    (void)zelvo::Dns::parse(bytes, id);
    (void)zelvo::Dns::readName(bytes, 12);
}
