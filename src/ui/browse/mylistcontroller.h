#pragma once

#include "ui/browse/browseitems.h"
#include "ui/browse/browsestate.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SettingsStore;
class UserStore;

// My List's view state (shown folder, search, sort, edit mode, ticks) and
// what it derives from the open account's user data on every change: the
// folder's items, the folder column with its counts, and the folder and
// edit-list actions. The sheets, dialogs and page moves stay in the view.
class MyListController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(BrowseItems *items READ items CONSTANT)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // The narrow picker's label: "" for an id no folder has.
    Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int sort READ sort NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QStringList selected READ selected NOTIFY changed)
    Q_PROPERTY(bool reorderable READ reorderable NOTIFY changed)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    Q_PROPERTY(bool catalogEmpty READ catalogEmpty NOTIFY changed)
    // Favorites then the user folders: {id, name, count, position}.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    // Followed series, adult ones included.
    Q_PROPERTY(int followingCount READ followingCount NOTIFY changed)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY changed)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
public:
    explicit MyListController(QObject *parent = nullptr);
    // Tests: their own services.
    explicit MyListController(BrowseInputs inputs, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    BrowseItems *items() { return &_items; }
    const QString &folder() const { return _folder; }
    QString folderLabel() const;
    const QString &query() const { return _query; }
    int sort() const { return int(_sort); }
    bool editing() const { return _editing; }
    const QStringList &selected() const { return _selected; }
    bool reorderable() const;
    bool hasStore() const;
    bool catalogEmpty() const;
    QVariantList folders() const;
    int followingCount() const;
    int gridColumns() const;
    int generation() const { return int(_generation); }

    Q_INVOKABLE QStringList itemKeys() const;
    // The shown channels in shown order: the zapping list of one of them.
    Q_INVOKABLE QStringList channelKeys() const;

    // A reserved picker value ("__new", "__watched", "__following",
    // "__downloads") comes back for the view to act on; any other value is
    // shown as the folder and "" comes back.
    Q_INVOKABLE QString pick(const QString &value);
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void setSort(int mode);
    Q_INVOKABLE void toggleEditing();
    Q_INVOKABLE void leaveEditing();
    Q_INVOKABLE void toggleSelected(const QString &key);
    Q_INVOKABLE void clearSelection();

    // The folder sheet's answers for the folder at position of count:
    // "rename", "up" (not first), "down" (not last), "delete".
    Q_INVOKABLE static QStringList folderMenu(int position, int count);
    // A new folder in store while it is still the open one, then shown;
    // false for a blank name or another account.
    Q_INVOKABLE bool createFolder(QObject *store, const QString &name);
    Q_INVOKABLE void renameFolder(const QString &id, const QString &name);
    Q_INVOKABLE void moveFolder(int position, int by);
    // Deleting the shown folder goes back to Favorites.
    Q_INVOKABLE void deleteFolder(const QString &id);
    Q_INVOKABLE QString folderName(const QString &id) const;
    Q_INVOKABLE void removeSelected();
    // The edit list's drop, from and to as shown positions.
    Q_INVOKABLE void drop(int from, int to);

    // Another account: back to Favorites with nothing ticked, not editing
    // and no search.
    Q_INVOKABLE void accountChanged();
    Q_INVOKABLE void recompute();

Q_SIGNALS:
    void changed();

private:
    UserStore *_store() const;

    BrowseInputs _in;
    BrowseItems _items;
    QString _folder = QStringLiteral("fav");
    QString _query;
    SortMode _sort = SortMode::provider;
    bool _editing = false;
    QStringList _selected;
    qint64 _generation = 0;
};

} // namespace zelvo
