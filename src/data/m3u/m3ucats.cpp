/*
 * Turns group titles into positions in the category list, adding categories as new names turn up.
 * Each lookup ends in the overload that takes a hash, which tries the last title found, then the
 * table of known titles, and only then splits the title. Categories are only ever appended, so
 * positions handed out stay valid.
 */
#include "data/m3u/m3ucats.h"

#include "core/textfold.h"
#include "data/m3u/m3uclassify.h"

namespace zelvo {

QString _Cats::idOf(const QString &name) const
{
    const auto candidate = [this](const QString &text) {
        return _prefix + QString::number(quint32(quint64(stableId(text)) & 0xffffffffu), 36);
    };
    QString id = candidate(name);
    // Each try starts from the plain name: "News", then "News#2", then "News#3".
    for (int n = 2; _ids.contains(id); ++n)
        id = candidate(name + u'#' + QString::number(n));
    return id;
}

QList<int> _Cats::catsOf(const std::optional<QString> &group)
{
    return catsOfView(group ? std::optional<QStringView>(*group) : std::nullopt);
}

QList<int> _Cats::catsOfView(std::optional<QStringView> group)
{
    return catsOfView(group, ViewTable::hashOf(group ? *group : QStringView()));
}

QList<int> _Cats::catsOfView(std::optional<QStringView> group, quint64 hash)
{
    // An absent group is treated as an empty title, which yields no categories.
    const QStringView view = group ? *group : QStringView();
    // The text is compared too, as different titles can share a hash.
    if (_last >= 0 && hash == _lastHash && view == _groups[size_t(_last)].title)
        return _groups[size_t(_last)].cats;
    const auto titleOf = [this](int i) { return QStringView(_groups[size_t(i)].title); };
    const int known = _byGroup.find(hash, view, titleOf);
    if (known >= 0) {
        _last = known;
        _lastHash = hash;
        return _groups[size_t(known)].cats;
    }
    const QString title = view.toString();
    QList<int> cats;
    for (const QStringView piece : QStringView(title).split(u';')) {
        const QString name = trimSpace(piece).toString();
        if (name.isEmpty())
            continue;
        auto it = _byName.constFind(name);
        if (it == _byName.cend()) {
            const QString id = idOf(name);
            _ids.insert(id);
            _categories.append({id, name});
            it = _byName.insert(name, int(_categories.size() - 1));
        }
        cats.append(*it);
    }
    // The new group's index is the size before push_back, so this line must come first.
    _byGroup.insert(hash, int(_groups.size()));
    _groups.push_back({title, cats});
    return cats;
}

} // namespace zelvo
