#pragma once

#include "ui/browse/browsestate.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppLocalizations;

// The history page's two lists of the open account and the recent list's
// selection mode. Entries whose items left the catalogue, or that the
// watched rule keeps out (adult), are not shown but stay in the store.
class HistoryController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The list shown: set once from the page's flag, then by the toggle.
    Q_PROPERTY(bool watched READ watched WRITE setWatched NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(QStringList selected READ selected NOTIFY changed)
    // Every shown recent entry is selected (and there is one).
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    // {itemKey, subtitle, progress (-1 none), channel}
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    // {itemKey, subtitle}
    Q_PROPERTY(QVariantList watchedItems READ watchedItems NOTIFY changed)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY changed)
public:
    explicit HistoryController(QObject *parent = nullptr);
    explicit HistoryController(BrowseInputs inputs, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    bool watched() const { return _watched; }
    // Choosing a list empties the selection.
    void setWatched(bool watched);
    bool selecting() const { return _selecting; }
    const QStringList &selected() const { return _selected; }
    bool allSelected() const;
    bool hasStore() const;
    const QVariantList &recent() const { return _recent; }
    const QVariantList &watchedItems() const { return _watchedItems; }
    int gridColumns() const;

    Q_INVOKABLE QStringList recentKeys() const;
    Q_INVOKABLE QStringList watchedKeys() const;
    // A long press or secondary click: selection mode on, the key added.
    Q_INVOKABLE void press(const QString &key);
    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void startSelecting();
    // All shown entries, or none once all are.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void doneSelecting();
    Q_INVOKABLE void clearAll();
    // Back while selecting only leaves selection mode.
    Q_INVOKABLE bool back();
    Q_INVOKABLE void recompute();

    // "1 episode watched", "<n> episodes watched" / "<n> bölüm izlendi".
    static QString episodesWatched(const AppLocalizations &l, int count);

Q_SIGNALS:
    void changed();

private:
    bool _hidden(const Catalog &catalog, const CatalogItem &item) const;

    BrowseInputs _in;
    bool _watched = false;
    bool _watchedSet = false;
    bool _selecting = false;
    QStringList _selected;
    QVariantList _recent, _watchedItems;
};

} // namespace zelvo
