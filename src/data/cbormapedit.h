#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zelvo {

// Many edits of one large QCborMap at once. QCborMap finds a key by a scan
// of the whole map, and inserts a new key only after such a scan, so a loop
// of lookups or inserts over a map of n keys costs n² compares: 10,000
// queued sync records took half a second. This keeps a hash of the keys'
// places, changes values in place and makes the map once at the end.
//
// The result is exactly the map the same calls on a QCborMap would leave:
// a replaced key keeps its place, a new key goes to the end, a removed and
// inserted-again key goes to the end. Keys are text (as in every JSON map).
class CborMapEdit {
public:
    explicit CborMapEdit(QCborMap map = {});

    bool contains(const QString &key) const;
    // Undefined when the key is absent, as QCborMap::value.
    QCborValue value(const QString &key) const;
    void insert(const QString &key, const QCborValue &value);
    bool remove(const QString &key);
    // The keys held now.
    qsizetype size() const;
    // Whether any insert or remove was made.
    bool changed() const { return _changed; }

    // The edited map; the editor is empty afterwards.
    QCborMap take();

private:
    // A key's place: below _base in the original map, from _base on in
    // _added (an entry without a value there was removed again).
    void _indexOnce() const;

    QCborMap _map;
    qsizetype _base = 0;
    mutable QHash<QString, qsizetype> _places;
    mutable bool _indexed = false;
    bool _changed = false;
    QList<bool> _gone;
    qsizetype _goneCount = 0;
    QList<std::pair<QString, std::optional<QCborValue>>> _added;
};

} // namespace zelvo
