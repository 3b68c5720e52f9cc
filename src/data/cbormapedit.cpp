#include "data/cbormapedit.h"

#include <QCborStreamWriter>

namespace zelvo {

namespace {

// Below this many compares, adding the new keys one by one is cheaper than
// making the map anew.
constexpr qsizetype kScanBudget = 200'000;

} // namespace

CborMapEdit::CborMapEdit(QCborMap map)
    : _map(std::move(map))
    , _base(_map.size())
{
}

void CborMapEdit::_indexOnce() const
{
    if (_indexed)
        return;
    _indexed = true;
    _places.reserve(_base);
    qsizetype place = 0;
    for (auto it = _map.cbegin(); it != _map.cend(); ++it, ++place) {
        // The first of two equal keys is the one QCborMap finds.
        const QString key = it.key().toString();
        if (!_places.contains(key))
            _places.insert(key, place);
    }
}

bool CborMapEdit::contains(const QString &key) const
{
    _indexOnce();
    return _places.contains(key);
}

QCborValue CborMapEdit::value(const QString &key) const
{
    _indexOnce();
    const auto found = _places.constFind(key);
    if (found == _places.cend())
        return {};
    if (*found < _base)
        return (_map.cbegin() + *found).value();
    return *_added.at(*found - _base).second;
}

void CborMapEdit::insert(const QString &key, const QCborValue &value)
{
    _indexOnce();
    _changed = true;
    const auto found = _places.constFind(key);
    if (found == _places.cend()) {
        _places.insert(key, _base + _added.size());
        _added.append({key, value});
    } else if (*found < _base) {
        (_map.begin() + *found).value() = value;
    } else {
        _added[*found - _base].second = value;
    }
}

qsizetype CborMapEdit::size() const
{
    _indexOnce();
    return _places.size();
}

bool CborMapEdit::remove(const QString &key)
{
    _indexOnce();
    const auto found = _places.constFind(key);
    if (found == _places.cend())
        return false;
    const qsizetype place = *found;
    _places.erase(found);
    _changed = true;
    if (place < _base) {
        if (_gone.isEmpty())
            _gone.resize(_base, false);
        _gone[place] = true;
        ++_goneCount;
    } else {
        _added[place - _base].second.reset();
    }
    return true;
}

QCborMap CborMapEdit::take()
{
    QList<std::pair<QString, QCborValue>> added;
    for (auto &[key, value] : _added) {
        if (value)
            added.append({key, std::move(*value)});
    }
    const qsizetype kept = _base - _goneCount;
    QCborMap result;
    if (added.size() * (kept + added.size()) <= kScanBudget) {
        // Removed in order from the front: QCborMap drops its first entry
        // without moving the others, so a removed head costs nothing.
        qsizetype removed = 0;
        for (qsizetype place = 0; place < _gone.size() && removed < _goneCount; ++place) {
            if (_gone.at(place)) {
                _map.erase(_map.begin() + (place - removed));
                ++removed;
            }
        }
        for (const auto &[key, value] : added)
            _map.insert(key, value);
        result = std::move(_map);
    } else {
        // Decoding a map takes its keys as they come, without a search: the
        // keys go in that way, the values by place afterwards.
        QByteArray keys;
        {
            QCborStreamWriter writer(&keys);
            writer.startMap(kept + added.size());
            qsizetype place = 0;
            for (auto it = _map.cbegin(); it != _map.cend(); ++it, ++place) {
                if (_gone.isEmpty() || !_gone.at(place)) {
                    it.key().toCbor(writer);
                    writer.append(nullptr);
                }
            }
            for (const auto &entry : added) {
                writer.append(entry.first);
                writer.append(nullptr);
            }
            writer.endMap();
        }
        result = QCborValue::fromCbor(keys).toMap();
        auto out = result.begin();
        qsizetype place = 0;
        for (auto it = _map.cbegin(); it != _map.cend(); ++it, ++place) {
            if (_gone.isEmpty() || !_gone.at(place)) {
                out.value() = it.value();
                ++out;
            }
        }
        for (const auto &entry : added) {
            out.value() = entry.second;
            ++out;
        }
    }
    *this = CborMapEdit();
    return result;
}

} // namespace zelvo
