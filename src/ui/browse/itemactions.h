#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the item action sheet and the My List folder picker offer and do
// (QML singleton ItemActionRules); the sheets only draw it. Everything
// works on the open account's user data: with no account open the sheets
// offer nothing. The folder picker holds the store it was opened on and
// changes nothing once another account is open.
class ItemActionRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The open account's user data (compare it later with sameStore); null
    // without an account.
    Q_INVOKABLE static QObject *openStore();
    Q_INVOKABLE static bool sameStore(QObject *store);

    // The action sheet of an item: {name, favorite, tiles: [{id, label,
    // subtitle?, icon, danger?}]}; empty without an account or for a key
    // the catalogue does not hold. currentFolder: the My List folder the
    // item is shown in ("" for none); list: the keys shown around it.
    Q_INVOKABLE static QVariantMap sheetOf(const QString &key, const QString &currentFolder,
                                           const QStringList &list);
    // Runs a tile that needs no further question; the toast to show ("" for
    // none). wasFavorite: the state when the sheet opened.
    Q_INVOKABLE static QString run(const QString &action, const QString &key, bool wasFavorite,
                                   const QString &currentFolder, const QStringList &list);

    // The folder picker: {title, entries: [{id, name, count, favorite}]}.
    Q_INVOKABLE static QVariantMap pickerOf(QObject *store, const QString &moveFrom);
    // A new folder in store while it is still the open one; its id, or ""
    // when the name is blank or the account changed.
    Q_INVOKABLE static QString createFolder(QObject *store, const QString &name);
    // Adds (or moves from moveFrom) the keys; the toast, or "" when the
    // account changed.
    Q_INVOKABLE static QString addToFolder(QObject *store, const QString &folderId, const QStringList &keys,
                                           const QString &moveFrom);
};

} // namespace zelvo
