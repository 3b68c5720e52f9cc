/*
 * Runs one scan of the home network. go() works out the targets, then runs a multicast search, a
 * sweep of UDP searches and a sweep of TCP probes side by side. A host heard from is noted and
 * gets follow-up tasks for FTP, WebDAV and media-server descriptions, which collect in _pending
 * and may add more. When the branches are done, go() waits for late UDP answers, closes the
 * sockets, drains _pending and turns the shared tables into the result. Pools bound how much runs
 * at once, and senders replace UDP sockets that died.
 */
#include "homenet/scan/lanscanrun.h"

#include "homenet/dlna/dlnaclient.h"
#include "homenet/net/locality.h"

namespace zelvo {

namespace {

using std::chrono::milliseconds;

constexpr quint16 kUnicastSsdpPort = 1900;
// How far back a sender looks for searches to repeat after its socket had to be replaced.
constexpr qint64 kResendLogMs = 1200;
// Unicast answers are awaited at least until this time on the run's clock, however early the last
// search left.
constexpr qint64 kMulticastFloorMs = 3000;

const QString kScanContentDirectory = QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1");
const QString kScanMediaServer = QStringLiteral("urn:schemas-upnp-org:device:MediaServer:1");

struct DescriptionPort {
    int port;
    QStringList paths;
};

// An open port has all its paths described, so one host with port 9000 open gives two locations to
// try.
const QList<DescriptionPort> &descriptionPorts()
{
    static const QList<DescriptionPort> ports = {
        {8200, {QStringLiteral("/rootDesc.xml")}},
        {50001, {QStringLiteral("/description.xml"), QStringLiteral("/desc/device.xml")}},
        {32469, {QStringLiteral("/DeviceDescription.xml")}},
        {9000, {QStringLiteral("/description.xml"), QStringLiteral("/TMSDeviceDescription.xml")}},
    };
    return ports;
}

struct DavPort {
    int port;
    const char *scheme;
};

// _webdavSearch matches its probes to these entries by index and keeps the first endpoint found,
// so the order is also the order of preference.
constexpr DavPort kDavPorts[] = {{5005, "http"}, {5006, "https"}, {80, "http"}, {443, "https"}, {8080, "http"}};

bool isIpv4Host(const QString &host)
{
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Errors of a branch or a follow-up task end it and nothing else.
QCoro::Task<void> scanGuard(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<void> scanSleep(milliseconds span)
{
    // Nothing is connected to this waker, so the time limit alone ends the wait.
    Waker waker;
    co_await waker.wait(span);
}

} // namespace

// One description, running or finished, shared by the callers that want the same location.
// `answer` has to be set before `done` opens, because waiters read it as soon as they go on.
struct _Described {
    _Latch done;
    bool answer = false;
};

void _Latch::open()
{
    // The flag is set before anyone is woken, so a task that arrives meanwhile passes straight
    // through. The waiters are swapped out first, which keeps the walk apart from changes to the
    // list.
    _open = true;
    for (const std::shared_ptr<Waker> &waiter : std::exchange(_waiters, {}))
        waiter->wake();
}

QCoro::Task<void> _Latch::wait()
{
    if (_open)
        co_return;
    // Shared between the latch and this frame, so the waker stays valid whichever of them lets go
    // first.
    auto waiter = std::make_shared<Waker>();
    _waiters.push_back(waiter);
    // Long enough for any scan; the latch opens far sooner.
    co_await waiter->wait(std::chrono::hours(1));
}

QCoro::Task<void> _Pool::_acquire(bool urgent)
{
    // With a free slot the task goes ahead at once. Otherwise it queues, an urgent one at the
    // front, so of two urgent tasks the later one is let in first.
    if (_running < _size) {
        ++_running;
        co_return;
    }
    auto gate = std::make_shared<_Latch>();
    if (urgent)
        _queue.push_front(gate);
    else
        _queue.push_back(gate);
    co_await gate->wait(); // the releaser counted this task as running
}

void _Pool::_release()
{
    // The slot is passed on before the next task wakes: in a full pool of 8 the count goes from 8
    // to 7 and back to 8. Without that, a newcomer could take the slot in between and the pool
    // would run one too many.
    --_running;
    if (!_queue.empty() && _running < _size) {
        std::shared_ptr<_Latch> next = _queue.front();
        _queue.pop_front();
        ++_running;
        next->open();
    }
}

// Gives the socket in use, or binds a new one when there is none or it has died. The result is
// null when the scan is closed, the bind failed or the allowance of binds is used up.
QCoro::Task<LanUdpSocket *> _Sender::open()
{
    if (_scan._closed)
        co_return nullptr;
    if (_socket && _socket->alive())
        co_return _socket;
    if (_binding) {
        // The local copy keeps the latch alive, since the binding task resets `_binding` before
        // opening it. `_bound` is read afterwards because `_socket` still holds the dead
        // predecessor when the bind failed.
        std::shared_ptr<_Latch> binding = _binding;
        co_await binding->wait();
        co_return _scan._closed ? nullptr : _bound;
    }
    // With `_rebinds` at 4 the first bind and four more pass. The count rises before the attempt,
    // so failed binds use it up too.
    if (_binds++ > _rebinds)
        co_return nullptr;
    const bool first = _socket == nullptr && _binds == 1;
    auto binding = std::make_shared<_Latch>();
    _binding = binding;
    LanUdpSocket *socket = co_await _scan._bindUdp();
    _binding.reset();
    _bound = socket;
    if (socket) {
        _socket = socket;
        if (!first) {
            // What the dead socket sent lately may have been lost with it.
            _dropOld();
            const qint64 now = _scan._now();
            for (_Sent &sent : _log) {
                bool left = false;
                for (const QByteArray &datagram : std::as_const(sent.datagrams))
                    left = socket->send(datagram, sent.host, kUnicastSsdpPort) || left;
                // The new time stamp marks the entry as repeated, and `_lastSend` moves so that
                // _unicastAnswers leaves time for the replies.
                if (left) {
                    sent.at = now;
                    _scan._lastSend = now;
                }
            }
            // Entries that could not be repeated still carry their old time and are dropped.
            _log.removeIf([now](const _Sent &sent) { return sent.at != now; });
        }
    }
    // Opened last, when `_bound` is set and the repeats have gone out.
    binding->open();
    co_return socket;
}

void _Sender::_dropOld()
{
    const qint64 now = _scan._now();
    // An entry sent at 3000 is kept up to 4199 and dropped from 4200 on.
    _log.removeIf([now](const _Sent &sent) { return now - sent.at >= kResendLogMs; });
}

QCoro::Task<bool> _Sender::send(QHostAddress host, QList<QByteArray> datagrams, quint16 port)
{
    LanUdpSocket *socket = co_await open();
    // Without a socket, a sender that keeps no log, the canary, reports success: it could not test
    // the host, and _searchHost then goes on with the real search. A sender with a log reports
    // failure.
    if (!socket)
        co_return !_keepsLog;
    _dropOld();
    bool left = false;
    // The call stands before `|| left`; the other way round, the first success would keep the
    // remaining datagrams from being sent.
    for (const QByteArray &datagram : std::as_const(datagrams))
        left = socket->send(datagram, host, port) || left;
    if (!left)
        co_return false;
    if (_keepsLog)
        _log.append({host, datagrams, _scan._now()});
    co_return true;
}

_Scan::_Scan(LanScanner settings)
    : _settings(std::move(settings))
{
    _elapsed.start();
    // The clock holds a pointer to this run, which therefore must stay where it was built. go()
    // restarts the timer, so time counts from there.
    clock = [this] { return _elapsed.elapsed(); };
}

_Scan::~_Scan()
{
    // The handlers point to this run. After _closeUdp the list is already empty; this covers a run
    // that ends earlier.
    for (const QMetaObject::Connection &subscription : _subscriptions)
        QObject::disconnect(subscription);
}

bool _Scan::_cancelled() const
{
    if (!_settings.cancelled)
        return false;
    // A hook that throws counts as not cancelled, and the scan goes on.
    try {
        return _settings.cancelled();
    } catch (...) {
        return false;
    }
}

QList<QByteArray> _Scan::_searches(const QString &host, bool one)
{
    const QString target = host + QStringLiteral(":1900");
    QList<QByteArray> datagrams;
    if (!one)
        datagrams.append(DlnaClient::mSearch(kScanContentDirectory, target, 1));
    datagrams.append(DlnaClient::mSearch(kScanMediaServer, target, 1));
    return datagrams;
}

_Pool &_Scan::_connectPool()
{
    // One pool for the sweep and for the follow-up port probes, so the limit holds for all of them
    // together.
    if (!_connect)
        _connect = std::make_unique<_Pool>(_settings.connectConcurrency);
    return *_connect;
}

_Pool &_Scan::_describePool()
{
    if (!_describes)
        _describes = std::make_unique<_Pool>(_settings.describeConcurrency);
    return *_describes;
}

_Pool &_Scan::_davPool()
{
    // At most eight PROPFIND requests run at once, counted over all hosts.
    if (!_davs)
        _davs = std::make_unique<_Pool>(8);
    return *_davs;
}

_Sender &_Scan::_answeredSender()
{
    // Hosts that answered have a sender apart from the silent ones, so a socket lost on a silent
    // address does not take their searches with it.
    if (!_answered)
        _answered = std::make_unique<_Sender>(*this, 4, true);
    return *_answered;
}

_Sender &_Scan::_silentSender()
{
    if (!_silent)
        _silent = std::make_unique<_Sender>(*this, 8, true);
    return *_silent;
}

_Sender &_Scan::_canary()
{
    // Made to lose its sockets, hence the large allowance of binds; it needs no log because a
    // canary is not worth repeating.
    if (!_canarySender)
        _canarySender = std::make_unique<_Sender>(*this, 256, false);
    return *_canarySender;
}

QCoro::Task<LanScanResult> _Scan::go()
{
    _elapsed.restart();
    QStringList targets;
    try {
        const QList<LanAddress> addresses = _settings.net->localAddresses();
        // Filled before anything is sent, since the machine would otherwise turn up in its own
        // results.
        for (const LanAddress &address : addresses)
            _own.insert(address.address.toString());
        targets = LanScanner::sweepTargets(addresses);
        if (targets.size() > _settings.maxTargets)
            targets.resize(_settings.maxTargets);
        // Only networks the sweep reaches count as scanned.
        for (const LanScanner::Network &network : LanScanner::scannedNetworks(addresses)) {
            if (targets.contains(QHostAddress(network.first.toIPv4Address() + 1).toString()))
                _networks.append(network);
        }
    } catch (...) {
        // Without usable addresses the sweeps are dropped, and the multicast search still runs.
        targets.clear();
        _networks.clear();
    }
    if (!targets.isEmpty())
        co_await _answeredSender().open();

    // A QCoro task starts when it is called, so the branches run side by side and the loop below
    // merely waits for them in turn.
    std::vector<QCoro::Task<void>> branches;
    branches.push_back(scanGuard(_multicast()));
    if (!targets.isEmpty())
        branches.push_back(scanGuard(_blindSweep(targets)));
    branches.push_back(scanGuard(_tcpSweep(targets)));
    for (QCoro::Task<void> &branch : branches)
        co_await std::move(branch);

    try {
        if (!_sockets.empty())
            co_await _unicastAnswers();
    } catch (...) {
        _closeUdp();
        throw;
    }
    // Closed before draining: no datagram can add work any more, and a delayed _resend gets no
    // socket from open().
    _closeUdp();
    co_await _drain();
    co_return _tables._result();
}

QCoro::Task<void> _Scan::_drain()
{
    while (!_pending.empty()) {
        // Awaited tasks may add others, as _descriptionPort does for its paths. The list is
        // therefore swapped out and the loop repeated until nothing new has come; walking
        // `_pending` itself would fail when it grows.
        std::vector<QCoro::Task<void>> batch = std::exchange(_pending, {});
        for (QCoro::Task<void> &task : batch)
            co_await scanGuard(std::move(task));
    }
}

QCoro::Task<void> _Scan::_multicast()
{
    if (!_settings.ssdpSearch)
        co_return;
    const QList<SsdpDevice> devices = co_await _settings.ssdpSearch(_settings.ssdpWindow);
    for (const SsdpDevice &device : devices) {
        if (!_follows(device))
            continue;
        const QString host = QUrl(device.location.trimmed()).host();
        // A media server on this machine is still described below, but the machine is neither
        // listed as up nor probed.
        if (!_own.contains(host)) {
            _tables.addAnswered(host);
            _probeServices(host);
        }
        _onSsdp(device);
    }
}

// Sends both searches to the targets without waiting for a TCP probe. Hosts reached are
// remembered, so _searchHost can leave out the silent ones among them.
QCoro::Task<void> _Scan::_blindSweep(QStringList targets)
{
    LanUdpSocket *socket = co_await _bindUdp();
    if (!socket)
        co_return;
    _blind = socket;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (!socket->alive())
            break; // a dead blind socket is not bound again
        const QString &target = targets.at(i);
        const QHostAddress address(target);
        bool left = false;
        for (const QByteArray &datagram : _searches(target))
            left = socket->send(datagram, address, kUnicastSsdpPort) || left;
        if (left)
            _blindReached.insert(target);
        // A short pause after every 16 hosts spreads the burst, 15 pauses for 254 hosts, and lets
        // other tasks run in between.
        if ((i + 1) % 16 == 0) {
            if (_cancelled())
                break;
            co_await scanSleep(milliseconds(4));
        }
    }
}

QCoro::Task<void> _Scan::_tcpSweep(QStringList targets)
{
    std::vector<QCoro::Task<void>> tasks;
    tasks.reserve(size_t(targets.size()));
    for (const QString &target : std::as_const(targets)) {
        std::function<QCoro::Task<void>()> one = [this, target] { return _sweepOne(target); };
        // Tasks for all targets are made at once; the pool decides how many of them run.
        tasks.push_back(_connectPool().run<void>(std::move(one)));
    }
    for (QCoro::Task<void> &task : tasks)
        co_await scanGuard(std::move(task));
    _swept();
}

QCoro::Task<void> _Scan::_sweepOne(QString target)
{
    // Tested when the task gets its slot, so targets still queued when the budget runs out end
    // without a probe.
    if (_cancelled() || _now() >= _settings.budget.count())
        co_return;
    const TcpProbe probe = co_await _settings.net->probeTcp(QHostAddress(target), 445, _settings.connectTimeout);
    // A closed port answers as well: a host has to be there to refuse. Silent hosts are still
    // searched, since a firewall may have dropped the probe.
    const bool answered = probe == TcpProbe::open || probe == TcpProbe::closed;
    if (probe != TcpProbe::unreachable)
        co_await _searchHost(target, answered);
    if (!answered)
        co_return;
    _noteUp(target);
    if (probe == TcpProbe::open && !_own.contains(target))
        _tables.smb.put(target, target);
    for (const DescriptionPort &port : descriptionPorts()) {
        std::function<QCoro::Task<void>()> task = [this, target, port] {
            return _descriptionPort(target, port.port, port.paths);
        };
        // Urgent, so a host known to be up is looked at before the sweep's remaining targets.
        // _drain waits for the task later.
        _pending.push_back(_connectPool().run<void>(std::move(task), true));
    }
}

QCoro::Task<void> _Scan::_descriptionPort(QString host, int port, QStringList paths)
{
    if (_cancelled())
        co_return;
    const TcpProbe probe = co_await _settings.net->probeTcp(QHostAddress(host), quint16(port), _settings.connectTimeout);
    if (probe != TcpProbe::open || _cancelled())
        co_return;
    for (const QString &path : std::as_const(paths)) {
        const QString location = QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path);
        QCoro::Task<bool> described = _describe(location, std::nullopt, _settings.probeDescribeTimeout);
        // `_pending` holds tasks without a result, so the bool is dropped by a wrapper. The task
        // is passed as a parameter and not captured, because captures would die with the temporary
        // lambda while the coroutine still runs. Not awaiting it here frees the connect slot
        // during the description.
        _pending.push_back([](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await std::move(task); }(
            std::move(described)));
    }
}

QCoro::Task<void> _Scan::_searchHost(QString host, bool answered)
{
    if (_cancelled())
        co_return;
    // The blind sweep has already asked this host, and its socket still listens for the answer.
    if (!answered && _blind && _blind->alive() && _blindReached.contains(host))
        co_return;
    const QHostAddress address(host);
    // A silent host first gets a single byte from the canary's own socket. If that does not leave,
    // the search is skipped and the silent sender's socket is not risked on it.
    if (!answered) {
        QList<QByteArray> canary;
        canary.append(QByteArray(1, '\0'));
        const bool canaryLeft = co_await _canary().send(address, canary, 9);
        if (!canaryLeft)
            co_return;
    }
    _Sender &sender = answered ? _answeredSender() : _silentSender();
    const QList<QByteArray> datagrams = _searches(host, !answered);
    const bool sent = co_await sender.send(address, datagrams);
    if (!sent)
        co_return;
    _lastSend = _now();
    if (answered)
        _pending.push_back(_resend(&sender, address, datagrams));
}

QCoro::Task<void> _Scan::_resend(_Sender *sender, QHostAddress host, QList<QByteArray> datagrams)
{
    // With a reply window of 1200 ms the second copy follows after 300 ms, in case the first was
    // lost, as UDP allows.
    co_await scanSleep(_settings.replyWindow / 4);
    co_await sender->send(host, datagrams);
}

QCoro::Task<LanUdpSocket *> _Scan::_bindUdp()
{
    std::unique_ptr<LanUdpSocket> socket;
    try {
        socket = co_await _settings.net->bindUdp();
    } catch (...) {
        co_return nullptr;
    }
    if (!socket)
        co_return nullptr;
    // The scan may have closed while the bind was under way; a socket kept now would be missed by
    // _closeUdp.
    if (_closed) {
        socket->close();
        co_return nullptr;
    }
    LanUdpSocket *raw = socket.get();
    _subscriptions.push_back(
        QObject::connect(raw, &LanUdpSocket::datagram, raw, [this](const LanDatagram &got) { _onDatagram(got); }));
    // The run owns the socket from here on. Senders keep plain pointers, which stay valid when the
    // vector grows because the sockets themselves do not move.
    _sockets.push_back(std::move(socket));
    co_return raw;
}

void _Scan::_onDatagram(const LanDatagram &datagram)
{
    // Whatever a datagram says, it proves that its sender is up, so this comes before parsing.
    _noteUp(datagram.address.toString());
    std::optional<SsdpDevice> device = DlnaClient::parseSsdp(datagram.text);
    if (device) {
        device->source = datagram.address;
        _onSsdp(*device);
    }
}

void _Scan::_noteUp(const QString &host)
{
    // A sender from outside the scanned networks is no host of this one.
    if (_own.contains(host) || !_inScannedNetworks(QHostAddress(host)))
        return;
    _tables.addAnswered(host);
    _probeServices(host);
}

bool _Scan::_inScannedNetworks(const QHostAddress &address) const
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return std::any_of(_networks.cbegin(), _networks.cend(), [&address](const LanScanner::Network &network) {
        return address.isInSubnet(network.first, network.second);
    });
}

bool _Scan::_follows(const SsdpDevice &device) const
{
    QHostAddress host;
    if (!host.setAddress(QUrl(device.location.trimmed()).host()))
        return false; // a name could lead anywhere
    if (host.isLoopback() || !isLocalAddress(host))
        return false;
    return (device.source && host.isEqual(*device.source, QHostAddress::TolerantConversion))
        || _inScannedNetworks(host);
}

void _Scan::_probeServices(const QString &host)
{
    if (_cancelled() || _probed.contains(host))
        return;
    // Marked before any task starts, so a host heard again through another branch is not probed
    // twice.
    _probed.insert(host);
    // Probes stay inside the networks this run sweeps.
    if (!isIpv4Host(host) || !_inScannedNetworks(QHostAddress(host)))
        return;
    std::function<QCoro::Task<void>()> ftp = [this, host] { return _ftpProbe(host); };
    _pending.push_back(_connectPool().run<void>(std::move(ftp), true));
    std::vector<QCoro::Task<bool>> probes;
    for (const DavPort &dav : kDavPorts) {
        std::function<QCoro::Task<bool>()> probe = [this, host, port = dav.port] { return _portOpen(host, port); };
        probes.push_back(_connectPool().run<bool>(std::move(probe), true));
    }
    _pending.push_back(_webdavSearch(host, std::move(probes)));
}

QCoro::Task<void> _Scan::_ftpProbe(QString host)
{
    if (_cancelled())
        co_return;
    const TcpProbe probe = co_await _settings.net->probeTcp(QHostAddress(host), 21, _settings.connectTimeout);
    if (probe == TcpProbe::open)
        _tables.ftp.put(host, host);
}

QCoro::Task<bool> _Scan::_portOpen(QString host, int port)
{
    if (_cancelled())
        co_return false;
    const TcpProbe probe = co_await _settings.net->probeTcp(QHostAddress(host), quint16(port), _settings.connectTimeout);
    co_return probe == TcpProbe::open;
}

QCoro::Task<void> _Scan::_webdavSearch(QString host, std::vector<QCoro::Task<bool>> probes)
{
    bool found = false;
    for (size_t i = 0; i < probes.size(); ++i) {
        const bool open = co_await std::move(probes[i]);
        // The loop goes on instead of breaking off, so that the remaining probes are awaited too
        // and none outlives the run it points to.
        if (found || !open || _cancelled())
            continue;
        const DavPort &dav = kDavPorts[i];
        const std::optional<QUrl> endpoint = co_await _webdavOn(host, dav.port, QLatin1String(dav.scheme));
        if (!endpoint)
            continue;
        found = true; // one endpoint per host; the other probes are only awaited
        LanWebdav entry;
        entry.host = host;
        entry.uri = *endpoint;
        _tables.webdav.put(host, entry);
    }
}

QCoro::Task<std::optional<QUrl>> _Scan::_webdavOn(QString host, int port, QString scheme)
{
    const QStringList &paths = LanScanner::webdavPaths();
    const auto uriOf = [&](const QString &path) {
        QUrl uri;
        uri.setScheme(scheme);
        uri.setHost(host);
        if (port != (scheme == QLatin1String("https") ? 443 : 80))
            uri.setPort(port);
        uri.setPath(path);
        return uri;
    };
    std::vector<QCoro::Task<std::optional<LanHttpReply>>> asked;
    for (const QString &path : paths) {
        std::function<QCoro::Task<std::optional<LanHttpReply>>()> task = [this, uri = uriOf(path)] {
            return _settings.net->propfind(uri, _settings.replyWindow);
        };
        asked.push_back(_davPool().run<std::optional<LanHttpReply>>(std::move(task)));
    }
    QHash<QString, std::optional<LanHttpReply>> replies;
    for (size_t i = 0; i < asked.size(); ++i) {
        std::optional<LanHttpReply> reply;
        // A failed request counts as no reply for its path, and the loop still collects the
        // others. Replies and paths are matched by index.
        try {
            reply = co_await std::move(asked[i]);
        } catch (...) {
        }
        replies.insert(paths.at(qsizetype(i)), reply);
    }
    const std::optional<QString> root = LanScanner::webdavRoot(port, replies);
    if (!root)
        co_return std::nullopt;
    co_return uriOf(*root);
}

void _Scan::_onSsdp(const SsdpDevice &device)
{
    if (_cancelled() || !_follows(device))
        return;
    const std::optional<QString> key = LanScanTables::_locationKey(device.location);
    if (!key)
        return;
    // The limit counts different locations. One already known passes even when the limit is
    // reached and joins its earlier description in _describe.
    if (!_locations.contains(*key)) {
        if (_locations.size() >= _settings.maxLocations)
            return;
        _locations.insert(*key);
    }
    QCoro::Task<bool> described = _describe(device.location, device.udn(), _settings.describeTimeout);
    _pending.push_back([](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await std::move(task); }(
        std::move(described)));
}

QCoro::Task<bool> _Scan::_describe(QString location, std::optional<QString> ssdpUdn, milliseconds timeout)
{
    const std::optional<QString> key = LanScanTables::_locationKey(location);
    if (!key)
        co_return false;
    // A second caller waits for the first one's result; its own UDN and timeout are not used.
    if (const auto started = _described.constFind(*key); started != _described.cend()) {
        std::shared_ptr<_Described> described = *started;
        co_await described->done.wait();
        co_return described->answer;
    }
    auto described = std::make_shared<_Described>();
    // Entered before the first wait, so that a caller arriving meanwhile finds it and does not
    // start a second description.
    _described.insert(*key, described);
    std::function<QCoro::Task<std::optional<DlnaServer>>()> task = [this, location, timeout] {
        return _settings.dlna->describe(location, timeout);
    };
    std::optional<DlnaServer> server;
    // A failure must not leave the function here: the latch below has to open, or the waiters
    // would hang until their own time limit.
    try {
        if (_settings.dlna)
            server = co_await _describePool().run<std::optional<DlnaServer>>(std::move(task));
    } catch (...) {
    }
    if (server) {
        _tables._add(LanMediaServer {*server, location, ssdpUdn});
        described->answer = true;
    }
    described->done.open();
    co_return described->answer;
}

QCoro::Task<void> _Scan::_unicastAnswers()
{
    qint64 deadline = kMulticastFloorMs;
    // With a window of 1200 ms, a last search at 2500 moves the end to 3700, while one at 1000
    // leaves it at 3000.
    if (_lastSend && *_lastSend + _settings.replyWindow.count() > deadline)
        deadline = *_lastSend + _settings.replyWindow.count();
    // Slept in steps of at most 100 ms, so a cancelled scan is noticed soon.
    while (_now() < deadline && !_cancelled())
        co_await scanSleep(milliseconds(std::min<qint64>(100, deadline - _now())));
}

void _Scan::_closeUdp()
{
    // Set first, so a bind still under way closes its socket instead of keeping it.
    _closed = true;
    for (const QMetaObject::Connection &subscription : std::exchange(_subscriptions, {}))
        QObject::disconnect(subscription);
    // Closed, not destroyed: a sender may still hold the pointer.
    for (const std::unique_ptr<LanUdpSocket> &socket : _sockets)
        socket->close();
}

void _Scan::_swept()
{
    if (_cancelled() || !_settings.onSwept)
        return;
    // Collects the hosts with a service known at this point, without repeats. Follow-up tasks may
    // still be running, and what they find appears in the result alone.
    QStringList hosts;
    const auto add = [&hosts](const QString &host) {
        if (!hosts.contains(host))
            hosts.append(host);
    };
    for (const QString &host : _tables.smb.values())
        add(host);
    for (const QString &host : _tables.ftp.values())
        add(host);
    for (const LanWebdav &entry : _tables.webdav.values())
        add(entry.host);
    for (const LanMediaServer &server : _tables.servers.values())
        add(server._uri().host());
    try {
        _settings.onSwept(hosts);
    } catch (...) {
    }
}

} // namespace zelvo
