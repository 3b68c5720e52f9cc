// Runs inside the client's namespace of the television lab test: one
// TvMediaAdapter over a store in memory, driven by steps given in order.
//   save-smb                  the NAS's SMB server typed in and saved
//   discover                  one scan; "before", "scan" (the sweep starts),
//                             "after", then "offer\t<kind>\t<host>\t<name>\t<id>"
//                             each and "offers\t<n>", or "failed"
//   fail-next                 the next scan fails in its outside step
//   add <kind>                addDiscovered of the latest scan's offer of that kind
//   add-first <kind>          the same with the first scan's offer
//   add-all                   addDiscovered of every offer of the latest scan
//   signin <user> <password> <share>
//                             addDiscoveredSignIn of the latest SMB offer:
//                             "signin\tok\t<id>\t<share>\t<secret: none|same|other>"
//                             or "signin\t<failure>\t<shares>"
// Every save prints "saved\t<kind>\t<host>\t<port>\t<name>\t<id>".
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/countinglannet.h"
#include "tv/media/tvmediaadapter.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace zelvo;
using namespace std::chrono_literals;

void line(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The platform's network, telling when a sweep begins.
class MarkingLanNet : public test::CountingLanNet {
public:
    QList<LanAddress> localAddresses() override
    {
        line(QStringLiteral("scan"));
        return CountingLanNet::localAddresses();
    }
};

// The hooks wait a moment before they print: a hook that is not awaited
// shows as its line coming late.
QCoro::Task<void> mark(QString text)
{
    co_await QCoro::sleepFor(100ms);
    line(text);
}

// "smb" of "TvServerKind.smb".
QString kindName(TvServerKind kind)
{
    return tvName(kind).section(QLatin1Char('.'), -1);
}

void printSaved(const TvServerConnection &c)
{
    line(QStringLiteral("saved\t%1\t%2\t%3\t%4\t%5")
             .arg(kindName(c.kind), c.host, QString::number(c.port.value_or(0)), c.name, c.id));
}

std::optional<TvDiscoveredServer> ofKind(const QList<TvDiscoveredServer> &offers, const QString &kind)
{
    for (const TvDiscoveredServer &offer : offers) {
        if (kindName(offer.kind) == kind)
            return offer;
    }
    return std::nullopt;
}

QCoro::Task<int> runSteps(QStringList steps)
{
    MemorySecureStorage storage;
    MediaSourceService service(std::make_unique<MediaSourceStore>(storage));
    TvMediaAdapter adapter(service);
    MarkingLanNet net;
    MediaSourceService::lanNet = &net;
    TvMediaAdapter::beforeLanScan = [] { return mark(QStringLiteral("before")); };
    TvMediaAdapter::afterLanScan = [] { return mark(QStringLiteral("after")); };
    co_await adapter.loadConnections();

    QList<TvDiscoveredServer> first, latest;
    bool scanned = false;
    int code = 0;
    // Bounded by the arguments: each step takes its own.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        const auto arg = [&steps, &i] { return ++i < steps.size() ? steps.at(i) : QString(); };
        try {
            if (step == QLatin1String("save-smb")) {
                TvManualServer smb;
                smb.kind = TvServerKind::smb;
                smb.name = QStringLiteral("Typed NAS");
                smb.host = QStringLiteral("192.168.77.20");
                smb.port = 445;
                const TvServerConnection saved = co_await adapter.addManual(smb);
                printSaved(saved);
            } else if (step == QLatin1String("fail-next")) {
                // The outside step reads this clock first; throwing there is
                // the one way the lab's real scan fails.
                MediaSourceService::outsideClock = []() -> qint64 { throw std::runtime_error("clock"); };
            } else if (step == QLatin1String("discover")) {
                QList<TvDiscoveredServer> offers;
                bool failed = false;
                try {
                    offers = co_await adapter.discover(3000ms);
                } catch (const std::exception &) {
                    failed = true;
                }
                MediaSourceService::outsideClock = {};
                if (failed) {
                    line(QStringLiteral("failed"));
                    continue;
                }
                for (const TvDiscoveredServer &offer : std::as_const(offers))
                    line(QStringLiteral("offer\t%1\t%2\t%3\t%4").arg(kindName(offer.kind), offer.host, offer.name, offer.id));
                line(QStringLiteral("offers\t%1").arg(offers.size()));
                if (!scanned)
                    first = offers;
                scanned = true;
                latest = offers;
            } else if (step == QLatin1String("add") || step == QLatin1String("add-first")) {
                const QString kind = arg();
                const std::optional<TvDiscoveredServer> offer =
                    ofKind(step == QLatin1String("add") ? latest : first, kind);
                if (!offer) {
                    line(QStringLiteral("no offer\t") + kind);
                    code = 1;
                    continue;
                }
                printSaved(co_await adapter.addDiscovered(*offer));
            } else if (step == QLatin1String("add-all")) {
                for (const TvDiscoveredServer &offer : std::as_const(latest))
                    printSaved(co_await adapter.addDiscovered(offer));
            } else if (step == QLatin1String("signin")) {
                const QString user = arg();
                const QString password = arg();
                const QString share = arg();
                const std::optional<TvDiscoveredServer> offer = ofKind(latest, QStringLiteral("smb"));
                if (!offer) {
                    line(QStringLiteral("no offer\tsmb"));
                    code = 1;
                    continue;
                }
                const TvSignInResult result = co_await adapter.addDiscoveredSignIn(*offer, user, password, share);
                if (!result.connection) {
                    line(QStringLiteral("signin\t%1\t%2")
                             .arg(tvName(result.failure.value_or(TvSignInFailure::unreachable)).section(QLatin1Char('.'), -1),
                                  result.shares.join(QLatin1Char(','))));
                    continue;
                }
                const QString key = MediaSourceStore::secretKey(result.connection->id);
                const QString secret = !storage.values.contains(key)             ? QStringLiteral("none")
                                       : storage.values.value(key) == password ? QStringLiteral("same")
                                                                                : QStringLiteral("other");
                line(QStringLiteral("signin\tok\t%1\t%2\t%3")
                         .arg(result.connection->id, result.connection->share.value_or(QString()), secret));
            } else {
                line(QStringLiteral("unknown step\t") + step);
                code = 2;
            }
        } catch (const std::exception &error) {
            line(QStringLiteral("error\t%1\t%2").arg(step, QString::fromUtf8(error.what())));
            code = 1;
        }
    }
    MediaSourceService::lanNet = nullptr;
    TvMediaAdapter::beforeLanScan = {};
    TvMediaAdapter::afterLanScan = {};
    co_return code;
}

QCoro::Task<void> runAndExit(QStringList steps)
{
    const int code = co_await runSteps(std::move(steps));
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList steps = app.arguments().mid(1);
    QTimer::singleShot(0, &app, [steps] { runAndExit(steps); });
    return app.exec();
}
