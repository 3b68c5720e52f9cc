// An FTP server's LIST and MLSD listings and its control replies as the
// client splits them into lines.
#include "fuzz/fuzztarget.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/net/linesplitter.h"

using namespace zelvo;

ZELVO_FUZZ_TARGET(ftp)
{
    const auto [pick, rest] = fuzz::choose(input, 3);
    switch (pick) {
    case 0:
        (void)FtpClient::parseList(QString::fromUtf8(rest));
        break;
    case 1:
        (void)FtpClient::parseMlsd(QString::fromUtf8(rest));
        break;
    default: {
        // In pieces as a socket hands them over: a break may fall between two.
        for (const auto breaks : {LineSplitter::Breaks::anyBreak, LineSplitter::Breaks::lfTrimEnd}) {
            LineSplitter lines(breaks);
            for (qsizetype at = 0; at < rest.size(); at += 7)
                (void)lines.feed(rest.sliced(at, std::min<qsizetype>(7, rest.size() - at)).toByteArray());
        }
        break;
    }
    }
}
