// DIDL-Lite reading: ten Browse pages of 200 items each, written as minidlna
// writes them (title, class, date, a video resource with its attributes, a
// caption resource on every tenth item), read by DlnaClient::parseDidl on
// this (the UI) thread; median of 10 runs over all ten pages. The reference
// of the same run is a plain pass over the same texts that finds every item
// element and its first res element, nothing more.
//
// usage: bench_didl
#include "homenet/dlna/dlnaclient.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kPages = 10;
constexpr int kPerPage = 200;
constexpr int kRuns = 10;
// Bounds the median time for all ten pages together, not for a single page.
constexpr double kLimitMs = 100;

// Builds one page holding the items first to first + 199. The number goes into the id, the title
// and the media address, so no two items of the run are alike.
QString page(int first)
{
    QString didl = QStringLiteral(
        "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">\n");
    for (int i = first; i < first + kPerPage; ++i) {
        // The first arg() replaces every %1 at once and the second fills %2. The &amp; in the
        // title and the letters outside ASCII give the parser an entity and non-Latin-1 text to
        // handle.
        didl += QStringLiteral(
                    "<item id=\"64$%1\" parentID=\"64\" restricted=\"1\"><dc:title>Dizi Bölüm %1 &amp; Özel</dc:title>"
                    "<upnp:class>object.item.videoItem</upnp:class><dc:date>2024-03-05T21:30:00</dc:date>"
                    "<res size=\"%2\" duration=\"0:42:13.120\" bitrate=\"512000\" sampleFrequency=\"48000\" "
                    "nrAudioChannels=\"2\" resolution=\"1920x1080\" protocolInfo=\"http-get:*:video/x-matroska:"
                    "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000\">"
                    "http://192.168.1.20:8200/MediaItems/%1.mkv</res>")
                    .arg(i)
                    .arg(qint64(1200000000) + i);
        // With 200 items a page this adds 20 caption resources, so those items carry two res
        // elements.
        if (i % 10 == 0)
            didl += QStringLiteral("<res protocolInfo=\"http-get:*:text/srt:*\">http://192.168.1.20:8200/Captions/%1.srt</res>")
                        .arg(i);
        didl += QStringLiteral("</item>\n");
    }
    didl += QStringLiteral("</DIDL-Lite>");
    return didl;
}

// Takes the list by value, so the caller's order survives the sort. For the ten runs here it
// averages the values at index 4 and 5. The list must not be empty, as an element is read in
// either case.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Calls f kRuns times and times each call on its own. State that f changes carries over between
// calls, so the callers reset their counters inside f.
template <typename F>
double medianMs(F &&f)
{
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        f();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(runs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList pages;
    qsizetype chars = 0;
    for (int p = 0; p < kPages; ++p) {
        // Page 3, for example, holds the items 600 to 799. The texts are made before any clock
        // starts, so building them is not measured.
        pages.append(page(p * kPerPage));
        chars += pages.back().size();
    }

    qsizetype items = 0;
    const double ours = medianMs([&] {
        // Reset in each run, so that the count left at the end is that of the last run, 2000, and
        // not the sum of ten.
        items = 0;
        for (const QString &text : std::as_const(pages))
            items += zelvo::DlnaClient::parseDidl(text).size();
    });
    qsizetype found = 0;
    const double plain = medianMs([&] {
        found = 0;
        for (const QString &text : std::as_const(pages)) {
            // The space in the pattern keeps other tags that begin with the same letters out, and
            // the closing tag does not match because of its slash. Going on from at + 1 moves the
            // search past the current hit.
            for (qsizetype at = text.indexOf(QLatin1String("<item ")); at >= 0;
                 at = text.indexOf(QLatin1String("<item "), at + 1)) {
                // The search is not bounded by the item's end, but as page() gives every item a
                // res element, the first hit lies within the same item.
                if (text.indexOf(QLatin1String("<res "), at) >= 0)
                    ++found;
            }
        }
    });

    // QString stores UTF-16, so each char counted is two bytes; the megabytes here are decimal.
    std::printf("pages %d x %d items, %.1f MB of text\n", kPages, kPerPage, double(chars) * 2 / 1e6);
    std::printf("parseDidl: %.1f ms median of %d (%lld entries)\n", ours, kRuns, static_cast<long long>(items));
    std::printf("plain pass: %.1f ms median of %d (%lld items)\n", plain, kRuns, static_cast<long long>(found));
    std::printf("ratio ours / plain: %.1f\n", plain > 0 ? ours / plain : 0.0);
    // Passing takes both the full 2000 entries and a median under the limit, so a parser that is
    // fast because it drops items still fails. The ratio to the plain pass is only printed.
    const bool ok = items == kPages * kPerPage && ours < kLimitMs;
    std::printf("%s: parseDidl of %d items < %.0f ms\n", ok ? "PASS" : "FAIL", kPages * kPerPage, kLimitMs);
    return ok ? 0 : 1;
}
