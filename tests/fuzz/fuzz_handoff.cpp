// A handoff envelope from the relay and, once opened, its payload.
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/handoffpayload.h"
#include "fuzz/fuzztarget.h"

#include <QDateTime>

using namespace zelvo;

// The first byte modulo two picks the reader: an even one has a fixed key pair open the rest as an
// envelope, an odd one decodes it as a payload at a fixed time.
ZELVO_FUZZ_TARGET(handoff)
{
    const auto [pick, rest] = fuzz::choose(input, 2);
    if (pick == 0) {
        static const HandoffKeyPair pair = HandoffKeyPair::fromSecretKey(QByteArray(32, '\x5a'));
        (void)pair.open(QString::fromUtf8(rest));
        return;
    }
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1798000000);
    (void)HandoffPayload::decode(rest.toByteArray(), now, QStringLiteral("s1"));
}
