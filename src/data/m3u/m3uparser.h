#pragma once

#include "data/m3u/m3uplaylist.h"

#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

// Reads a playlist one line at a time. Directives build up pending items
// that the next link line consumes; lines it does not understand are
// ignored, so it never fails on content. One parser serves one file and is
// not shared between threads.
class M3uParser {
public:
    M3uParser() = default;

    // One line without its line break.
    void addLine(QStringView line);
    // Everything offered so far. Cheap: the lists are shared, not copied.
    M3uPlaylist finish() const;

    qsizetype entryCount() const { return _entries.size(); }

private:
    void _header(QStringView text);
    void _option(QStringView text);
    void _link(QStringView line);
    static QString _nameFromUrl(const QString &link);

    QStringList _guideUrls;
    QList<M3uEntry> _entries;
    qint64 _drmSkipped = 0;
    bool _firstLine = true;

    // Built up by the directives of the current stream until its link.
    std::optional<QString> _pendingInf;
    std::optional<QString> _pendingGroup;
    QMap<QString, QString> _pendingHeaders;
    bool _pendingDrm = false;
};

// Whether a downloaded body (decoded as UTF-8, malformed bytes replaced)
// begins like a playlist rather than, say, an HTML error page.
bool looksLikeM3u(QStringView text);

} // namespace zelvo
