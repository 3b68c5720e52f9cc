#include "app/desktopexit.h"

#include "ui/kit/l10n.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "features/downloads/downloadservice.h"
#include "features/posters/mediaposters.h"

#include "core/errors.h"
#include "core/log.h"

#include <QCoroFuture>
#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace zelvo {

DesktopExit::DesktopExit(QObject *parent)
    : QObject(parent)
{
}

DesktopExit::~DesktopExit()
{
    answerConfirm(false);
}

DesktopExit &DesktopExit::instance()
{
    // Never deleted: every QML engine of the run holds it as its singleton.
    static DesktopExit *exit = new DesktopExit;
    return *exit;
}

DesktopExit *DesktopExit::create(QQmlEngine *, QJSEngine *)
{
    DesktopExit *exit = &instance();
    QJSEngine::setObjectOwnership(exit, QJSEngine::CppOwnership);
    return exit;
}

void DesktopExit::install()
{
    if (_installed)
        return;
    _installed = true;
    emit installedChanged();
    if (_quitPending) {
        _quitPending = false;
        QTimer::singleShot(0, this, &DesktopExit::requestQuit);
    }
}

void DesktopExit::resetForTest()
{
    answerConfirm(false);
    _confirm = nullptr;
    _end = &DesktopExit::_endProgram;
    _requestRunning = false;
    _unattended = false;
    _quitPending = false;
    _setEnding(false);
    _syncLimitMs = kSyncLimitMs;
    _view.clear();
    _setConfirming(false);
    if (_installed) {
        _installed = false;
        emit installedChanged();
    }
}

DesktopExit::Texts DesktopExit::texts(bool turkish)
{
    if (turkish)
        return {QStringLiteral("İndirmeler Sürüyor"),
                QStringLiteral("Zelvo Player kapanırsa indirmeler durur ve bir sonraki açılışta baştan "
                               "başlar. Yine de çıkılsın mı?"),
                QStringLiteral("Çık"), QStringLiteral("Vazgeç")};
    return {QStringLiteral("Downloads in Progress"),
            QStringLiteral("Closing Zelvo Player stops the downloads; they restart from the beginning "
                           "next time. Quit anyway?"),
            QStringLiteral("Quit"), QStringLiteral("Cancel")};
}

bool DesktopExit::_downloading()
{
    const DownloadService &downloads = DownloadService::instance();
    const std::optional<QString> active = downloads.currentProfile();
    if (!active || downloads.queuePaused() || !downloads.hasActive())
        return false;
    const QList<OfflineItem> items = downloads.itemsFor(*active);
    return std::any_of(items.cbegin(), items.cend(), [&active](const OfflineItem &item) {
        return item.profile == *active
            && (item.st == OfflineStatus::running || item.st == OfflineStatus::queued);
    });
}

void DesktopExit::_setConfirming(bool on)
{
    if (_confirming == on)
        return;
    _confirming = on;
    emit confirmingChanged();
}

void DesktopExit::_setEnding(bool on)
{
    if (_ending == on)
        return;
    _ending = on;
    emit endingChanged();
}

void DesktopExit::_endProgram()
{
    // Not quit(): in Qt 6.4 that closes the windows first, and a window
    // that refuses its close would keep the program running.
    QCoreApplication::exit(0);
}

namespace {
QString reasonOf(const std::exception_ptr &error)
{
    const RedactedError redacted(error);
    return redacted.message().isEmpty() ? redacted.typeName() : redacted.message();
}
} // namespace

QCoro::Task<QString> DesktopExit::_onDesktopExit()
{
    // A close while the dialog shows is answered by that dialog.
    if (_confirming)
        co_return QStringLiteral("cancel");
    QPointer<DesktopExit> self(this);
    const bool canAsk = _confirm || _view;
    if (!_unattended && _downloading() && canAsk && !AdultLock::instance().gateRaised()) {
        _setConfirming(true);
        const Texts shown = texts(L10n::active()->isTurkish());
        bool confirmed = false;
        try {
            QCoro::Task<bool> asked = _confirm ? _confirm(shown) : _askView(shown);
            confirmed = co_await asked;
        } catch (...) {
            confirmed = false;
        }
        if (!self)
            co_return QStringLiteral("cancel");
        _setConfirming(false);
        if (!confirmed)
            co_return QStringLiteral("cancel");
    }
    const int syncLimit = _syncLimitMs;
    // Each flush stands alone: a failing one is logged and must not keep
    // the others or the exit from happening.
    try {
        QCoro::Task<void> flushed = AppState::instance().flushAll();
        co_await flushed;
    } catch (...) {
        zlog("exit", QStringLiteral("user data and settings were not flushed: ") + reasonOf(std::current_exception()),
             LogLevel::warning);
    }
    try {
        QCoro::Task<void> flushed = DownloadService::instance().flush();
        co_await flushed;
    } catch (...) {
        zlog("exit", QStringLiteral("the download store was not flushed: ") + reasonOf(std::current_exception()),
             LogLevel::warning);
    }
    try {
        QCoro::Task<void> flushed = MediaPosters::flushPending();
        co_await flushed;
    } catch (...) {
        zlog("exit", QStringLiteral("the folder posters were not flushed: ") + reasonOf(std::current_exception()),
             LogLevel::warning);
    }
    co_await _syncBounded(syncLimit);
    co_return QStringLiteral("exit");
}

namespace {
QCoro::Task<void> syncOnce(std::shared_ptr<QPromise<void>> done)
{
    try {
        if (SyncService *sync = SyncService::instance()) {
            QCoro::Task<void> synced = sync->syncNow();
            co_await synced;
        }
    } catch (...) {
    }
    if (!done->future().isFinished())
        done->finish();
}
} // namespace

QCoro::Task<void> DesktopExit::_syncBounded(int limitMs)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    syncOnce(done);
    QTimer::singleShot(limitMs, [done] {
        if (!done->future().isFinished())
            done->finish();
    });
    co_await finished;
}

QCoro::Task<bool> DesktopExit::_askView(Texts texts)
{
    answerConfirm(false);
    _answer.emplace();
    _answer->start();
    QFuture<bool> answer = _answer->future();
    emit confirmRequested(texts.title, texts.message, texts.yes, texts.no);
    const bool confirmed = co_await answer;
    co_return confirmed;
}

void DesktopExit::answerConfirm(bool confirmed)
{
    if (!_answer)
        return;
    std::optional<QPromise<bool>> answer = std::move(_answer);
    _answer.reset();
    answer->addResult(confirmed);
    answer->finish();
}

void DesktopExit::attachView(QObject *view)
{
    if (_view)
        disconnect(_view, &QObject::destroyed, this, nullptr);
    _view = view;
    // A view that goes away while its dialog shows answers it as dismissed.
    if (view)
        connect(view, &QObject::destroyed, this, [this] { answerConfirm(false); });
}

void DesktopExit::requestExit()
{
    // One request at a time: a second one would flush and sync again.
    if (_requestRunning || _ending)
        return;
    _runRequest();
}

void DesktopExit::requestQuit()
{
    if (_ending)
        return;
    if (!_installed) {
        _quitPending = true;
        return;
    }
    _unattended = true;
    if (_confirming) {
        answerConfirm(true);
        return;
    }
    requestExit();
}

QCoro::Task<void> DesktopExit::_runRequest()
{
    QPointer<DesktopExit> self(this);
    _requestRunning = true;
    QString answer;
    try {
        QCoro::Task<QString> handled = _onDesktopExit();
        answer = co_await handled;
    } catch (...) {
        // The steps catch their own errors; should one escape, the next
        // close starts a new request rather than being dropped for good.
        zlog("exit", QStringLiteral("the exit request failed: ") + reasonOf(std::current_exception()),
             LogLevel::warning);
        answer = QStringLiteral("cancel");
    }
    if (!self)
        co_return;
    _requestRunning = false;
    emit answered(answer);
    if (answer != QLatin1String("exit"))
        co_return;
    _setEnding(true);
    emit exitApproved();
    if (self && _end)
        _end();
}

} // namespace zelvo
