// An XMLTV guide, handed over in two pieces as a download arrives.
#include "data/epg/xmltvscanner.h"
#include "fuzz/fuzztarget.h"

ZELVO_FUZZ_TARGET(xmltv)
{
    const QString text = QString::fromUtf8(input);
    zelvo::XmltvScanner scanner(0, {QStringLiteral("news.uk")}, {QStringLiteral("news")},
                                std::numeric_limits<qint64>::max(), 256);
    const qsizetype half = text.size() / 2;
    scanner.add(QStringView(text).left(half));
    scanner.add(QStringView(text).mid(half));
    scanner.close();
    (void)zelvo::parseXmltvTime(QStringView(text).left(40));
}
