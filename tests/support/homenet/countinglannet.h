#pragma once

#include "homenet/scan/lannet.h"

#include <algorithm>
#include <functional>

namespace zelvo::test {

// The platform's seam, counting the TCP probes a scan makes.
class CountingLanNet : public LanNet {
public:
    QList<LanAddress> localAddresses() override { return IoLanNet::instance().localAddresses(); }
    QCoro::Task<std::unique_ptr<LanUdpSocket>> bindUdp() override
    {
        auto socket = co_await IoLanNet::instance().bindUdp();
        co_return socket;
    }
    QCoro::Task<TcpProbe> probeTcp(QHostAddress address, quint16 port, std::chrono::milliseconds timeout) override
    {
        if (cancelled && cancelled())
            ++late;
        peak = std::max(peak, ++open);
        const TcpProbe probe = co_await IoLanNet::instance().probeTcp(address, port, timeout);
        --open;
        if (port == 445) {
            ++swept;
            if (probe == TcpProbe::silent)
                ++silent;
        }
        co_return probe;
    }
    QCoro::Task<std::optional<LanHttpReply>> propfind(QUrl uri, std::chrono::milliseconds timeout) override
    {
        auto reply = co_await IoLanNet::instance().propfind(uri, timeout);
        co_return reply;
    }

    std::function<bool()> cancelled; // probes started once it answers true count as late
    int open = 0;   // probes under way
    int peak = 0;   // the most under way at once
    int swept = 0;  // probes of 445
    int silent = 0; // of those, silent
    int late = 0;
};

} // namespace zelvo::test
