// The handoff envelope and payload: seal plus open of an envelope of the
// largest size (262144 characters) beside python3-nacl's encrypt plus
// decrypt of the same bytes in this run (targets: at most 10 ms, and at
// most 1.5 times PyNaCl's time, its start-up not counted), and decoding a
// payload of that size (at most 5 ms). Medians of 21 runs.
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/handoffpayload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvo;

namespace {

constexpr int kRuns = 21;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

HandoffPayload payloadWith(int accounts)
{
    HandoffPayload payload;
    payload.sid = QStringLiteral("AbCdEfGhIjKlMn_-");
    payload.exp = QDateTime::currentSecsSinceEpoch() + 600;
    payload.platform = QStringLiteral("android");
    for (int i = 0; i < accounts; ++i)
        payload.accounts.append(HandoffAccount{ProfileKind::xtream, QStringLiteral("Account %1").arg(i),
                                               QStringLiteral("http://tv%1.example.com:8080").arg(i),
                                               QStringLiteral("user%1").arg(i),
                                               QStringLiteral("secret-password-%1").arg(i), {}, {}});
    return payload;
}

// A payload whose envelope is as large as one may be: the most accounts
// that still fit, found by halving.
HandoffPayload largestPayload()
{
    const HandoffKeyPair pair = HandoffKeyPair::generate();
    int fits = 1;
    int tooMany = 4096;
    while (tooMany - fits > 1) {
        const int middle = (fits + tooMany) / 2;
        if (sealHandoff(payloadWith(middle).encode(), pair.publicKey()).size() <= HandoffKeyPair::kMaxEnvelope)
            fits = middle;
        else
            tooMany = middle;
    }
    return payloadWith(fits);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const HandoffPayload payload = largestPayload();
    const QByteArray plain = payload.encode();
    const HandoffKeyPair pair = HandoffKeyPair::generate();
    const QString sample = sealHandoff(plain, pair.publicKey());
    std::printf("payload %lld bytes, %lld accounts, envelope %lld characters\n", (long long)plain.size(),
                (long long)payload.accounts.size(), (long long)sample.size());

    std::vector<double> ours;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QString envelope = sealHandoff(plain, pair.publicKey());
        const QByteArray opened = pair.open(envelope);
        ours.push_back(clock.nsecsElapsed() / 1e6);
        if (opened != plain) {
            std::fprintf(stderr, "the envelope did not open to its payload\n");
            return 1;
        }
    }

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZELVO_NACLPEER_SCRIPT), QStringLiteral("bench"), QString::number(kRuns)});
    python.write(plain);
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3-nacl did not run: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const double pythonMs = python.readAllStandardOutput().trimmed().toDouble() / kRuns;

    std::vector<double> decoding;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        const HandoffPayload decoded = HandoffPayload::decode(plain, now, payload.sid);
        decoding.push_back(clock.nsecsElapsed() / 1e6);
        if (decoded.accounts.size() != payload.accounts.size())
            return 1;
    }

    const double sealOpen = median(ours);
    const double ratio = sealOpen / pythonMs;
    const double decode = median(decoding);
    std::printf("seal + open: %.2f ms (target <= 10), PyNaCl %.2f ms (mean), ratio %.2f (target <= 1.5)\n", sealOpen,
                pythonMs, ratio);
    std::printf("decode payload: %.2f ms (target <= 5)\n", decode);
    return sealOpen <= 10 && ratio <= 1.5 && decode <= 5 ? 0 : 1;
}
