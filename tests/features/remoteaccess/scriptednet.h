#pragma once

// A network for the detector's logic: every operation answers from a table,
// after a delay, or never (a hang), and counts its calls.
#include "features/remoteaccess/remotenet.h"

#include <QCoroTimer>
#include <QHash>
#include <QMap>
#include <chrono>

namespace zelvo::test {

class ScriptedNet : public RemoteNet {
public:
    using ms = std::chrono::milliseconds;
    static constexpr ms kHang {std::chrono::hours(1)};

    QStringList locals;
    // Per host: names; hosts not listed answer none at once.
    QHash<QString, QStringList> systemNames;
    // "<gateway>|<host>" → PTR names (answered as a DNS reply to the query's id).
    QHash<QString, QStringList> ptrNames;
    QList<SsdpDevice> ssdp;
    // "<host>:<port>" or "<host>:<port>|<sni>" → names; none otherwise.
    QHash<QString, QStringList> certs;
    ms delay {0};       // every answer's delay
    bool hang = false;  // nothing ever answers

    QStringList tlsCalls; // "<host>:<port>|<sni>", in call order
    int udpCalls = 0;

    QStringList localIPv4() override { return locals; }

    QCoro::Task<QStringList> systemReverse(QString address, ms limit) override
    {
        co_await wait(limit);
        if (hang || delay > limit)
            co_return QStringList();
        co_return systemNames.value(address);
    }

    QCoro::Task<std::optional<QByteArray>> udpRequest(QString host, quint16 port, QByteArray payload,
                                                     ms limit) override;

    QCoro::Task<QList<SsdpDevice>> ssdpSearch(QString, QStringList, ms window) override
    {
        co_await wait(window);
        if (hang)
            co_return QList<SsdpDevice>();
        co_return ssdp;
    }

    QCoro::Task<std::optional<TlsPeer>> tlsPeer(QString host, quint16 port, ms limit,
                                               std::optional<QString> sni) override
    {
        QString key = host + QLatin1Char(':') + QString::number(port);
        tlsCalls.append(key + QLatin1Char('|') + sni.value_or(QString()));
        if (sni)
            key += QLatin1Char('|') + *sni;
        co_await wait(limit);
        if (hang || delay > limit || !certs.contains(key))
            co_return std::nullopt;
        co_return TlsPeer {certs.value(key)};
    }

private:
    QCoro::Task<> wait(ms limit)
    {
        if (hang)
            co_await QCoro::sleepFor(kHang);
        else if (delay.count() > 0)
            co_await QCoro::sleepFor(std::min(delay, limit));
    }
};

} // namespace zelvo::test
