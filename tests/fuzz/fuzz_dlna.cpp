// A DLNA server's Browse result (DIDL-Lite), its SSDP replies and its
// device description.
#include "fuzz/fuzztarget.h"
#include "homenet/dlna/dlnaclient.h"

#include <QUrl>

using zelvo::DlnaClient;

ZELVO_FUZZ_TARGET(dlna)
{
    const auto [pick, rest] = zelvo::fuzz::choose(input, 4);
    const QString text = QString::fromUtf8(rest);
    switch (pick) {
    case 0:
        (void)DlnaClient::parseDidl(text);
        break;
    case 1:
        (void)DlnaClient::parseSsdp(text);
        break;
    case 2:
        (void)DlnaClient::parseDeviceDescription(text, QUrl(QStringLiteral("http://192.168.1.20:8200/rootDesc.xml")));
        break;
    default:
        (void)DlnaClient::_parseDuration(text);
        break;
    }
}
