#pragma once

#include "data/m3u/m3ushared.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace zelvo {

// The categories of one section of a converted playlist (live, movies or
// series), made from group titles in the order their names first occur.
class _Cats {
public:
    struct Category {
        QString id;
        QString name;
    };

    // 'l' live, 'm' movies, 's' series.
    explicit _Cats(QChar prefix) : _prefix(prefix) {}

    // The positions in categories() of a group title's categories: the
    // title split at ";", pieces trimmed, empty ones dropped, in the order
    // of the pieces (a name given twice gives its category twice). New
    // names become new categories.
    QList<int> catsOf(const std::optional<QString> &group);
    QList<int> catsOfView(std::optional<QStringView> group); // the same, read without a copy
    // The same with ViewTable::hashOf(group) worked out beforehand, as the
    // conversion does on every core.
    QList<int> catsOfView(std::optional<QStringView> group, quint64 hash);

    const QList<Category> &categories() const { return _categories; }

    // The prefix and the low 32 bits of stableId(name) in base 36; while
    // that id is taken in this section, the same of name + "#2", "#3", ...
    QString idOf(const QString &name) const;

private:
    QChar _prefix;
    QList<Category> _categories;
    QHash<QString, int> _byName;
    QSet<QString> _ids;
    // Group titles repeat across a playlist: each is split once.
    struct Group {
        QString title;
        QList<int> cats;
    };
    std::vector<Group> _groups;
    ViewTable _byGroup; // into _groups
    // Neighbouring entries mostly share their title: the last one asked
    // for is compared before the table is probed.
    qsizetype _last = -1;
    quint64 _lastHash = 0;
};

} // namespace zelvo
