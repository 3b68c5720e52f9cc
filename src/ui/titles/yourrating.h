#pragma once

#include "data/catalog/catalog.h"
#include "features/sync/rateitem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class UserStore;


// The own-rating bar's state: bound to the account open at its creation;
// with another account (or none) it is unavailable and ignores input. The
// stars shown are the hovered ones while the pointer rests on a star, else
// the stored rating.
class YourRating : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A movie or series of the catalogue: its key, or a card map with "key".
    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(QString imdbId READ imdbId WRITE setImdbId NOTIFY changed)
    Q_PROPERTY(QString originalTitle READ originalTitle WRITE setOriginalTitle NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // 0 for no rating.
    Q_PROPERTY(int current READ current NOTIFY changed)
    // 0 while no star is hovered.
    Q_PROPERTY(int hover READ hover WRITE setHover NOTIFY changed)
    Q_PROPERTY(int shown READ shown NOTIFY changed)
    // Filled stars are drawn faint while a hover previews another value.
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
public:
    explicit YourRating(QObject *parent = nullptr);

    QVariant item() const { return _itemArg; }
    void setItem(const QVariant &item);
    QString imdbId() const { return _imdbId; }
    void setImdbId(const QString &id);
    QString originalTitle() const { return _originalTitle; }
    void setOriginalTitle(const QString &title);
    bool available() const { return _item && _store(); }
    int current() const;
    int hover() const { return _hover; }
    void setHover(int star);
    int shown() const { return _hover > 0 ? _hover : current(); }
    bool previewing() const { return _hover > 0 && _hover != current(); }
    QString accessibleValue() const;

    // 1..5 sets, anything else clears; nothing while unavailable.
    Q_INVOKABLE void set(int stars);
    // A tap on star i: clears when it is the current rating, else sets it.
    Q_INVOKABLE void tap(int star);
    // The pointer left star i.
    Q_INVOKABLE void leave(int star);
    Q_INVOKABLE QString tooltip(int star) const;
    // A key press or repeat of the focused bar; true when it is one of the
    // bar's keys (also when it changes nothing). rtl swaps the arrows.
    Q_INVOKABLE bool key(int key, bool rtl = false);

Q_SIGNALS:
    void changed();

private:
    UserStore *_store() const;
    void _follow();

    QVariant _itemArg;
    ItemPtr _item;
    QString _imdbId;
    QString _originalTitle;
    std::optional<QString> _accountId;
    int _hover = 0;
    QPointer<UserStore> _followed;
};

} // namespace zelvo
