#pragma once

#include "data/catalog/catalog.h"

#include <QMetaObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AdultLock;
class UserStore;

// The results of the content picker: with a search text up to 40 hits per
// section (live, movies, series) in catalogue order; without one the
// favourites, then the recently watched, each item once. Recomputed on
// every change of the text or of the adult lock; nothing is cached.
class MultiviewPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool noAccount READ noAccount NOTIFY changed)
    // {key, name, section, live, picture}
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
public:
    static constexpr int kPerSection = 40;

    explicit MultiviewPicker(QObject *parent = nullptr);
    ~MultiviewPicker() override;

    QString query() const { return _query; }
    // The text is trimmed and folded before it is searched.
    void setQuery(const QString &text);
    bool noAccount() const;
    QVariantList results() const;

    static ItemList resultsFor(const Catalog &catalog, const QString &foldedQuery, const UserStore *store,
                               const AdultLock &lock, bool hideAdultWatched);

signals:
    void changed();

private:
    QString _query;
    QMetaObject::Connection _lockSub;
};

} // namespace zelvo
