/*
 * Checks an outside address, user name and password against the server before passing them on as a
 * login. The setters keep the raw text; connectAndSave starts _connect, which parses the address,
 * requires a user name, sets busy and awaits the static check. It then emits accepted, or clears
 * busy and shows the error so the user can try again. The object may be destroyed during that
 * await, so a shared flag tells the coroutine whether its fields still exist.
 */
#include "ui/homemedia/servers/outsidesignin.h"

#include "features/mediasources/mediasourceservice.h"
#include "features/remoteaccess/outsideaccess.h"
#include "features/remoteaccess/remoteaccessdetector.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

QCoro::Task<WebdavCheck> facadeCheck(QString address, QString user, QString password)
{
    const WebdavCheck check = co_await MediaSourceService::instance().checkOutside(address, user, password);
    co_return check;
}

} // namespace

// Static, so a replacement applies to every sheet; _connect reads it at each call.
OutsideSignIn::Check OutsideSignIn::check = facadeCheck;

OutsideSignIn::OutsideSignIn(QObject *parent)
    : QObject(parent)
{
}

// A waiting _connect holds its own copy of the pointer, so the flag outlives this object and stops
// the coroutine before it touches destroyed members.
OutsideSignIn::~OutsideSignIn()
{
    *_alive = false;
}

void OutsideSignIn::setAddress(const QString &text)
{
    if (text == _address)
        return;
    _address = text;
    emit changed();
}

void OutsideSignIn::setUser(const QString &text)
{
    if (text == _user)
        return;
    _user = text;
    emit changed();
}

void OutsideSignIn::setPassword(const QString &text)
{
    if (text == _password)
        return;
    _password = text;
    emit changed();
}

QString OutsideSignIn::shownAddress() const
{
    const std::optional<QString> parsed = parseOutsideAddress(_address);
    return parsed ? displayRemoteUrl(*parsed) : _address;
}

void OutsideSignIn::startEditing()
{
    if (_editing)
        return;
    _editing = true;
    emit changed();
}

void OutsideSignIn::connectAndSave()
{
    if (!_busy)
        _connect();
}

QCoro::Task<void> OutsideSignIn::_connect()
{
    const L10nPtr l10n = L10n::active();
    const std::optional<QString> address = parseOutsideAddress(_address);
    if (!address) {
        _editing = true;
        _error = isCleartextAddress(_address)
            ? l10n->pick(QStringLiteral("Use an https:// address: the password is never sent over the internet unencrypted."),
                         QStringLiteral("Adres https:// ile başlamalı: şifreniz internette asla şifrelenmeden gönderilmez."))
            : l10n->pick(QStringLiteral("Enter a valid address, e.g. "), QStringLiteral("Geçerli bir adres girin, ör. "))
                + QStringLiteral("https://nas.example.net/webdav/");
        emit changed();
        co_return;
    }
    // The user name is trimmed, so one made of spaces counts as empty. The password is passed on
    // exactly as typed.
    const QString user = _user.trimmed();
    if (user.isEmpty()) {
        _error = l10n->pick(QStringLiteral("Enter the user name."), QStringLiteral("Kullanıcı adını girin."));
        emit changed();
        co_return;
    }
    _busy = true;
    _error.clear();
    emit changed();
    const std::shared_ptr<bool> alive = _alive;
    // Copied before the await: setPassword still works during the check, and accepted must carry
    // the password that was checked.
    const QString password = _password;
    const WebdavCheck result = co_await check(*address, user, password);
    // The sheet may have gone meanwhile.
    if (!*alive)
        co_return;
    // Busy stays set on this path, so a further connectAndSave does nothing once a login was
    // accepted.
    if (result == WebdavCheck::ok) {
        emit accepted({{QStringLiteral("address"), *address},
                       {QStringLiteral("username"), user},
                       {QStringLiteral("password"), password}});
        co_return;
    }
    _busy = false;
    _error = remoteCheckError(*l10n, result);
    emit changed();
}

} // namespace zelvo
