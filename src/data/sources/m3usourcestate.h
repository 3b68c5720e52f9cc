#pragma once

#include "data/epg/xmltvguide.h"
#include "data/epg/xmltvworker.h"
#include "data/m3u/m3uindex.h"
#include "data/sources/m3usource.h"
#include "data/sources/m3usourcehttp.h"

#include <QDateTime>
#include <QFuture>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvo {

// Everything an M3U source knows. The source's running operations hold it
// too, so that it outlives the source object while they wait; the closed
// flag is tested again after every wait.
struct M3uSource::State {
    Profile profile;
    M3uSourceOptions options;
    std::shared_ptr<M3uSourceHttp> http;
    bool closed = false;

    std::shared_ptr<const M3uIndex> index;
    QString folder; // that the index came from; empty without one
    QStringList hosts;
    QSet<QString> hostSet;

    std::optional<XmltvGuide> guide;
    std::optional<QFuture<void>> guideFlight;
    struct Attempt {
        QDateTime at;
        QString url;
    };
    std::optional<Attempt> lastAttempt;
    std::shared_ptr<XmltvWorker> worker;

    // Takes the index into use and rebuilds the known hosts.
    void _use(M3uIndex index, const QString &dir);
    std::optional<QString> _guideUrl() const;
    QString indexPath() const;
};

// The guide steps, shared between the source's files.
void _startGuide(const std::shared_ptr<M3uSource::State> &state);
QCoro::Task<void> _refreshGuide(std::shared_ptr<M3uSource::State> state);
QCoro::Task<std::optional<XmltvGuide>> _readGuide(QString path);

} // namespace zelvo
