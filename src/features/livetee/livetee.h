#pragma once

#include "core/http/httpserver.h"
#include "features/livetee/teefile.h"
#include "features/livetee/tsscan.h"
#include "homenet/net/upstreamresponse.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>

namespace zelvo {

class Feed;
class TeeEntry;


// The loopback relay of live channels: the player opens
// "http://127.0.0.1:<port>/<token>/live.ts" instead of the provider's
// address; the relay fetches the stream, serves it and copies it into the
// tee files the recorder names, and serves replays of those files and a
// time-shift ring. Everything runs on the event loop, without locks.
class LiveTee : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 32;

    static LiveTee &instance();
    // Test hook: the next instance() is a new relay.
    static void resetInstance();

    LiveTee();
    ~LiveTee() override;

    // The relay address of a new entry for the source; empty when the
    // server cannot be bound or the source does not parse.
    QCoro::Task<QString> urlFor(QString source);
    bool owns(const QString &url) const;

    // Tee files.
    QCoro::Task<> recordTo(QString url, std::optional<QString> path);
    qint64 written(const QString &url) const;
    bool writeFailed(const QString &url) const;
    std::optional<QDateTime> recordedSince(const QString &url) const;
    void forget(const QString &path);

    // Replay.
    QCoro::Task<std::optional<QDateTime>> replayFrom(QString url, QDateTime moment, bool preferLater);
    bool replayHere(const QString &url);
    void replayToLive(const QString &url);
    bool replayNeeds(const QString &url, const QString &path) const;
    bool isReplaying(const QString &url) const;
    void endReplay(const QString &url);

    // Time shift.
    QCoro::Task<bool> startShift(QString url, QString folder, qint64 limit);
    QCoro::Task<> stopShift(QString url);
    qint64 shiftReceived(const QString &url) const;
    void setShiftLimit(const QString &url, qint64 bytes);
    qint64 shiftKept(const QString &url) const;
    bool shiftFailed(const QString &url) const;
    bool shiftDropped(const QString &url);
    bool isShifting(const QString &url) const;

    static std::optional<TsKeyframeStart> keyframeStart(QByteArrayView bytes) { return tsKeyframeStart(bytes); }

    const LiveTeeTiming &timing() const { return _timing; }
    void setTiming(const LiveTeeTiming &timing) { _timing = timing; }
    void setUpstreamLimits(const UpstreamResponse::Limits &limits) { _limits = limits; }

    // For tests and the recorder's checks.
    std::shared_ptr<TeeEntry> entryFor(const QString &url) const;
    int entryCount() const { return int(_entries.size()); }
    quint16 port() const;

private:
    struct Registered {
        QString token;
        std::shared_ptr<TeeEntry> entry;
    };

    bool ensureServer();
    void evict();
    void remove(const std::shared_ptr<TeeEntry> &entry);
    void handle(const HttpRequest &request, HttpResponder *responder);
    static QCoro::Task<> relayUpstream(std::shared_ptr<TeeEntry> entry, HttpRequest request,
                                       QPointer<HttpResponder> responder, UpstreamResponse::Limits limits);
    QString newToken();

    std::unique_ptr<HttpServer> _server;
    QList<Registered> _entries; // oldest first
    LiveTeeTiming _timing;
    UpstreamResponse::Limits _limits;
};

// A feed under the entry's ownership rules: deleted on the event loop, as
// the last owner may let go inside one of the feed's own callbacks.
std::shared_ptr<Feed> makeFeed(std::shared_ptr<TeeEntry> entry, int id, UpstreamPtr response,
                               std::function<QCoro::Task<UpstreamPtr>()> reopen);

} // namespace zelvo
