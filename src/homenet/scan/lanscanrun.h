#pragma once

#include "homenet/scan/lanscanner.h"
#include "homenet/scan/lanscantables.h"

#include "core/waker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <deque>
#include <memory>
#include <vector>

namespace zelvo {

class _Scan;

// Opens once; everyone waiting then goes on, later waits pass at once.
class _Latch {
public:
    bool isOpen() const { return _open; }
    void open();
    QCoro::Task<void> wait();

private:
    bool _open = false;
    std::vector<std::shared_ptr<Waker>> _waiters;
};

// At most `size` tasks at once; queued urgent tasks go in front (the latest
// first), the others behind.
class _Pool {
public:
    explicit _Pool(int size)
        : _size(size)
    {
    }

    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task, bool urgent = false)
    {
        co_await _acquire(urgent);
        _Slot slot {this};
        QCoro::Task<T> started = task();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(started);
        } else {
            T answer = co_await std::move(started);
            co_return answer;
        }
    }

    int running() const { return _running; }

private:
    struct _Slot {
        _Pool *pool;
        ~_Slot() { pool->_release(); }
    };
    QCoro::Task<void> _acquire(bool urgent);
    void _release();

    int _size;
    int _running = 0;
    std::deque<std::shared_ptr<_Latch>> _queue;
};

// Unicast SSDP sends of one kind that survive socket errors: a dead socket
// is replaced on the next send (up to `rebinds` times) and, with a resend
// log, what left in the last 1.2 s is sent again on the new one.
class _Sender {
public:
    _Sender(_Scan &scan, int rebinds, bool keepsLog)
        : _scan(scan)
        , _rebinds(rebinds)
        , _keepsLog(keepsLog)
    {
    }

    // The live socket, or none.
    QCoro::Task<LanUdpSocket *> open();
    // True when at least one datagram left (a canary without a socket
    // answers true: it cannot tell).
    QCoro::Task<bool> send(QHostAddress host, QList<QByteArray> datagrams, quint16 port = 1900);

private:
    struct _Sent {
        QHostAddress host;
        QList<QByteArray> datagrams;
        qint64 at;
    };
    void _dropOld();

    _Scan &_scan;
    int _rebinds;
    bool _keepsLog;
    LanUdpSocket *_socket = nullptr;
    std::shared_ptr<_Latch> _binding;
    LanUdpSocket *_bound = nullptr; // the outcome of the latest bind
    int _binds = 0;
    QList<_Sent> _log;
};

// One run of LanScanner::scan.
class _Scan {
public:
    explicit _Scan(LanScanner settings);
    ~_Scan();
    _Scan(const _Scan &) = delete;
    _Scan &operator=(const _Scan &) = delete;

    QCoro::Task<LanScanResult> go();

    // Scan time in ms; tests may set their own clock.
    std::function<qint64()> clock;

    bool _cancelled() const;
    qint64 _now() const { return clock(); }
    static QList<QByteArray> _searches(const QString &host, bool one = false);

    _Pool &_connectPool();
    _Pool &_describePool();
    _Pool &_davPool();
    _Sender &_answeredSender();
    _Sender &_silentSender();
    _Sender &_canary();

    QCoro::Task<LanUdpSocket *> _bindUdp();
    void _onSsdp(const SsdpDevice &device);
    // Whether the address lies in one of the networks this run sweeps.
    bool _inScannedNetworks(const QHostAddress &address) const;
    // Whether the device's location may be fetched: its host is a local
    // address, never loopback, and either the one the answer came from or
    // one in the scanned networks.
    bool _follows(const SsdpDevice &device) const;
    QCoro::Task<bool> _describe(QString location, std::optional<QString> ssdpUdn, std::chrono::milliseconds timeout);
    void _probeServices(const QString &host);
    void _noteUp(const QString &host);
    QCoro::Task<void> _searchHost(QString host, bool answered);
    void _closeUdp();
    QCoro::Task<void> _drain();
    void _swept();

    LanScanner _settings;
    LanScanTables _tables;
    QSet<QString> _own;
    QList<LanScanner::Network> _networks;
    QSet<QString> _probed;
    QSet<QString> _locations;
    QHash<QString, std::shared_ptr<struct _Described>> _described;
    std::vector<QCoro::Task<void>> _pending;
    std::vector<std::unique_ptr<LanUdpSocket>> _sockets;
    std::vector<QMetaObject::Connection> _subscriptions;
    LanUdpSocket *_blind = nullptr;
    QSet<QString> _blindReached;
    std::optional<qint64> _lastSend;
    bool _closed = false;

private:
    QCoro::Task<void> _multicast();
    QCoro::Task<void> _blindSweep(QStringList targets);
    QCoro::Task<void> _tcpSweep(QStringList targets);
    QCoro::Task<void> _sweepOne(QString target);
    QCoro::Task<void> _descriptionPort(QString host, int port, QStringList paths);
    QCoro::Task<void> _ftpProbe(QString host);
    QCoro::Task<bool> _portOpen(QString host, int port);
    QCoro::Task<void> _webdavSearch(QString host, std::vector<QCoro::Task<bool>> probes);
    QCoro::Task<std::optional<QUrl>> _webdavOn(QString host, int port, QString scheme);
    QCoro::Task<void> _resend(_Sender *sender, QHostAddress host, QList<QByteArray> datagrams);
    QCoro::Task<void> _unicastAnswers();
    void _onDatagram(const LanDatagram &datagram);

    QElapsedTimer _elapsed;
    std::unique_ptr<_Pool> _connect, _describes, _davs;
    std::unique_ptr<_Sender> _answered, _silent, _canarySender;
};

} // namespace zelvo
