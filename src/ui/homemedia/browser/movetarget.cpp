/*
 * Walks the folders of one connection and settles on a destination path. enter and up change the
 * crumb stack and start _load, which lists the last crumb's folder and emits changed so that bound
 * properties are read again. moveHere or dismiss ends the choice with finished, after which
 * isFinished and result hold the outcome. The constructor lists nothing, so _load has to be called
 * once to leave the loading state.
 */
#include "ui/homemedia/browser/movetarget.h"

#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceservice.h"
#include "ui/kit/l10n.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace zelvo {

MoveTarget::MoveTarget(MediaConnection connection, std::optional<QString> password, QList<MediaEntry> entries,
                       QString rootLabel, QObject *parent)
    : QObject(parent)
    , _connection(std::move(connection))
    , _password(std::move(password))
    , _entries(std::move(entries))
{
    // The root crumb has no path, which makes _load browse with none and _here fall back to the
    // base path. up keeps this crumb, so _stack.last() is valid throughout.
    _stack.append(Crumb{std::nullopt, std::move(rootLabel)});
}

QString MoveTarget::subtitle() const
{
    if (_entries.size() == 1)
        return _entries.first().name;
    return QString::number(_entries.size()) + L10n::active()->pick(QStringLiteral(" items"), QStringLiteral(" öğe"));
}

QStringList MoveTarget::crumbLabels() const
{
    QStringList out;
    for (const Crumb &crumb : _stack)
        out.append(crumb.label);
    return out;
}

QString MoveTarget::errorText() const
{
    return _error ? fileActionErrorText(_error, *L10n::active()) : QString();
}

QVariantList MoveTarget::folders() const
{
    QVariantList out;
    for (const MediaEntry &folder : _folders)
        out.append(QVariantMap{{QStringLiteral("id"), folder.id}, {QStringLiteral("name"), folder.name}});
    return out;
}

QString MoveTarget::_here() const
{
    if (_stack.last().path)
        return *_stack.last().path;
    if (_connection.basePath)
        return *_connection.basePath;
    return _connection.type == MediaSourceType::smb ? QString() : QStringLiteral("/");
}

bool MoveTarget::canMove() const
{
    const QString here = _here();
    return !_entries.isEmpty() && std::all_of(_entries.cbegin(), _entries.cend(), [&here](const MediaEntry &entry) {
        return MediaSourceService::canMoveInto(entry, here);
    });
}

QString MoveTarget::whyNot() const
{
    if (canMove())
        return {};
    const QString here = _here();
    // One entry already in this folder is enough for this message, even if another one is a folder
    // that can't go inside itself.
    const bool inHere = std::any_of(_entries.cbegin(), _entries.cend(),
                                    [&here](const MediaEntry &entry) { return MediaSourceService::isIn(entry, here); });
    return inHere ? L10n::active()->pick(QStringLiteral("It's already in this folder."), QStringLiteral("Zaten bu klasörde."))
                  : L10n::active()->pick(QStringLiteral("A folder can't go inside itself."),
                                         QStringLiteral("Bir klasör kendi içine taşınamaz."));
}

void MoveTarget::enter(const QString &id)
{
    for (const MediaEntry &folder : std::as_const(_folders)) {
        if (folder.id == id) {
            _stack.append(Crumb{folder.id, folder.name});
            // _load may rebuild _folders before it returns, so the loop must not go on after it.
            _load();
            return;
        }
    }
}

bool MoveTarget::up()
{
    if (_stack.size() < 2)
        return false;
    _stack.removeLast();
    _load();
    return true;
}

void MoveTarget::moveHere()
{
    if (_finished || !canMove() || _loading || _error)
        return;
    // Set before the signal, so a dismiss called from a slot does nothing and finished is emitted
    // once. _result must be in place by then too.
    _finished = true;
    _result = _here();
    emit finished();
}

void MoveTarget::dismiss()
{
    if (_finished)
        return;
    _finished = true;
    emit finished();
}

QCoro::Task<void> MoveTarget::_load()
{
    QPointer<MoveTarget> self(this);
    // Numbers this request: if load 1 is still waiting when enter starts load 2, the answer of 1
    // no longer matches _loads and is dropped below.
    const quint64 load = ++_loads;
    _loading = true;
    _error = nullptr;
    emit changed();
    QList<MediaEntry> listed;
    std::exception_ptr failure;
    try {
        auto browsing = MediaSourceService::instance().browse(_connection, _stack.last().path, _password);
        listed = co_await std::move(browsing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || load != _loads)
        co_return;
    _loading = false;
    // After a failure listed is empty, so the folders are cleared and moveHere stays blocked until
    // a load succeeds.
    _error = failure;
    _folders.clear();
    for (const MediaEntry &entry : std::as_const(listed)) {
        const bool moving = std::any_of(_entries.cbegin(), _entries.cend(),
                                        [&entry](const MediaEntry &e) { return e.id == entry.id; });
        if (entry.isDir && !moving)
            _folders.append(entry);
    }
    std::sort(_folders.begin(), _folders.end(),
              [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
    emit changed();
}

} // namespace zelvo
