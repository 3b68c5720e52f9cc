/*
 * Turns the stored downloads into an ordered list of blocks for the page and passes the rows'
 * actions on to DownloadService. _rebuild clears _blocks, fills it in page order (open account,
 * other saved accounts, removed accounts), hands it to _model and then emits changed. The open
 * account's items are first split by _sections; the other two groups go straight to _row, which
 * derives the flags of a row. Actions do not touch the blocks: a row changes when one of the
 * connected signals starts the next build.
 */
#include "ui/downloads/downloadspage.h"

#include "data/formatting.h"
#include "data/profilestore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "features/downloads/offlinetext.h"
#include "state/appstate.h"
#include "ui/downloads/offlinel10n.h"

#include <functional>

namespace zelvo {

DownloadsPage::DownloadsPage(QObject *parent) : QObject(parent)
{
    AppState &app = AppState::instance();
    const auto rebuild = [this] { _rebuild(); };
    connect(&DownloadService::instance(), &DownloadService::changed, this, rebuild);
    // This signal can bring another account and with it another store, so the history watch moves
    // before the rebuild.
    connect(&app, &AppState::changed, this, [this] {
        _watchUserStore();
        _rebuild();
    });
    connect(&app.profiles(), &ProfileStore::changed, this, rebuild);
    connect(&app, &AppState::progressChanged, this, rebuild);
    connect(&app, &AppState::catalogChanged, this, rebuild);
    connect(&AdultLock::instance(), &AdultLock::changed, this, rebuild);
    // Run once by hand, so that the blocks are filled before the first signal arrives.
    _watchUserStore();
    _rebuild();
}

// Keeps at most one history connection, to the open account's store. The signal may come without a
// new store, and the early return then leaves the connection alone. Otherwise the old one is
// dropped first, or a store that is no longer open would go on causing rebuilds. _userStore is a
// QPointer and turns null when its store is destroyed, so a new store at the same address is still
// seen as new.
void DownloadsPage::_watchUserStore()
{
    // Watched marks live in the open account's user data.
    UserStore *store = AppState::instance().userStore();
    if (store == _userStore)
        return;
    disconnect(_userStoreWatch);
    _userStore = store;
    if (store)
        _userStoreWatch = connect(store, &UserStore::historyVersionChanged, this, [this] { _rebuild(); });
}

// Nothing is cached here: the service is asked on each read, and QML reads again when _rebuild
// emits changed.
bool DownloadsPage::queuePaused() const
{
    return DownloadService::instance().queuePaused();
}

// The language is picked before %1 is filled, so a single arg() serves both texts and each of them
// must keep its placeholder.
QString DownloadsPage::cardText() const
{
    const L10nPtr l = offlineL10n();
    return l->pick(QStringLiteral("Download movies and episodes before you board and watch them without internet. "
                                  "Each download is deleted automatically %1 after it finishes and stays inside "
                                  "the app."),
                   QStringLiteral("Uçağa binmeden film ve bölümleri indirin, internetsiz izleyin. Her indirme "
                                  "tamamlandıktan %1 gün sonra otomatik silinir ve yalnız uygulamanın içinde kalır."))
        .arg(offlineDays(*l, offlineRetentionDays()));
}

// Takes its retention time from the same call as cardText, so the two texts stay in step when that
// value changes.
QString DownloadsPage::footerText() const
{
    const L10nPtr l = offlineL10n();
    return l->pick(QStringLiteral("Download only content you are entitled to watch. You are responsible for what you "
                                  "download; copies stay in this app and are deleted after %1."),
                   QStringLiteral("Yalnız izleme hakkınız olan içerikleri indirin. İndirdiklerinizden siz "
                                  "sorumlusunuz; kopyalar bu uygulamada kalır ve %1 gün sonra silinir."))
        .arg(offlineDays(*l, offlineRetentionDays()));
}

// Drops the copies that the adult lock does not list. Callers filter before they count items or
// add a heading, so a hidden copy neither shows in a group's number nor leaves a heading with no
// rows.
QList<OfflineItem> DownloadsPage::_shown(const QList<OfflineItem> &items) const
{
    AdultLock &lock = AdultLock::instance();
    QList<OfflineItem> shown;
    for (const OfflineItem &item : items) {
        if (lock.listsCopy(item.profile, item.item, item.ad))
            shown.append(item);
    }
    return shown;
}

QStringList DownloadsPage::_accountIds() const
{
    AppState &app = AppState::instance();
    QStringList ids;
    for (const Profile &profile : AppState::instance().profiles().profiles())
        ids.append(profile.id());
    // The open account is added even when the stored list lacks it, or its copies would be taken
    // for those of a removed account. Its id can be in the list twice, which does not matter for a
    // membership test.
    if (app.profile())
        ids.append(app.profile()->id());
    return ids;
}

// playFile builds its queue from this list too, so the player is given the same set of copies that
// the page shows under removed accounts.
QList<OfflineItem> DownloadsPage::_orphans() const
{
    return _shown(DownloadService::instance().itemsOutside(_accountIds()));
}

void DownloadsPage::_header(const QString &text)
{
    // Upper-casing needs the language, since Turkish turns i into İ where English gives I.
    _blocks.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                               {QStringLiteral("text"), UpperL10n::upper(*offlineL10n(), text)}});
}

void DownloadsPage::_note(const QString &text)
{
    _blocks.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("text"), text}});
}

void DownloadsPage::_rebuild()
{
    AppState &app = AppState::instance();
    const DownloadService &downloads = DownloadService::instance();
    const L10nPtr l = offlineL10n();
    _blocks.clear();
    const std::optional<QString> open = app.profile() ? std::optional<QString>(app.profile()->id()) : std::nullopt;
    if (open)
        _sections(_shown(downloads.itemsFor(*open)));

    // Groups are collected before anything is appended, because the shared header and note belong
    // on the page only if at least one other account has a copy to show.
    QList<std::pair<Profile, QList<OfflineItem>>> groups;
    for (const Profile &profile : app.profiles().profiles()) {
        // The open account already has its sections above; without this its copies would be listed
        // twice.
        if (open && profile.id() == *open)
            continue;
        QList<OfflineItem> items = _shown(downloads.itemsFor(profile.id()));
        if (!items.isEmpty())
            groups.append({profile, items});
    }
    if (!groups.isEmpty()) {
        _header(l->pick(QStringLiteral("From Other IPTV Accounts"), QStringLiteral("Diğer IPTV Hesaplarından")));
        _note(l->pick(QStringLiteral("Open the account they were downloaded with to play them."),
                      QStringLiteral("Oynatmak için indirildikleri hesaba geçin.")));
        for (const auto &[profile, items] : std::as_const(groups)) {
            _blocks.append(QVariantMap{
                {QStringLiteral("kind"), QStringLiteral("group")},
                {QStringLiteral("id"), profile.id()},
                {QStringLiteral("text"), profile.name() + QStringLiteral(" · ") + QString::number(items.size())},
                {QStringLiteral("button"), l->pick(QStringLiteral("Switch to %1"), QStringLiteral("%1 hesabına geç"))
                                               .arg(profile.name())}});
            // The move flags keep their default of false, and playableHere turns off both playing
            // and the watched mark.
            for (const OfflineItem &item : items)
                _row(item, {.playableHere = false});
        }
    }

    const QList<OfflineItem> orphans = _orphans();
    if (!orphans.isEmpty()) {
        _header(l->pick(QStringLiteral("From Removed IPTV Accounts"), QStringLiteral("Silinen IPTV Hesaplarından")));
        _note(l->pick(QStringLiteral("The IPTV account these were downloaded with is no longer on this device. You "
                                     "can still watch or delete them."),
                      QStringLiteral("Bunları indirdiğiniz IPTV hesabı artık bu cihazda yok. Yine de izleyebilir ya "
                                     "da silebilirsiniz.")));
        // An orphan row gets no move, pause or resume, and plays whenever its file exists.
        for (const OfflineItem &item : orphans)
            _row(item, {.orphan = true});
    }
    // The model is brought up to date before the signal, so a handler that reads both blocks and
    // model finds the same content.
    _model.replace(_blocks);
    Q_EMIT changed();
}

// The order of the array is the order on the page. The conditions exclude one another, so an item
// gets one row at most; a new status needs a section here, or its items get no row.
void DownloadsPage::_sections(const QList<OfflineItem> &items)
{
    const L10nPtr l = offlineL10n();
    struct Section {
        QString english, turkish;
        std::function<bool(const OfflineItem &)> holds;
    };
    // Only a local copy is ready offline: one sent to a server has left
    // this device, and a failed one never arrived.
    const Section sections[] = {
        {QStringLiteral("Uploading to Server"), QStringLiteral("Sunucuya Yükleniyor"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::uploading; }},
        {QStringLiteral("Downloading and in Queue"), QStringLiteral("İndiriliyor ve Sırada"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::running || it.st == OfflineStatus::queued; }},
        {QStringLiteral("Paused"), QStringLiteral("Duraklatılanlar"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::paused; }},
        {QStringLiteral("Ready to Watch Offline"), QStringLiteral("İnternetsiz İzlemeye Hazır"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::done && !it.dst; }},
        {QStringLiteral("Sent to Home Servers"), QStringLiteral("Ev Ağı Sunucularına Gönderilenler"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::done && it.dst; }},
        {QStringLiteral("Failed"), QStringLiteral("Başarısız Olanlar"),
         [](const OfflineItem &it) { return it.st == OfflineStatus::failed; }},
    };
    for (const Section &section : sections) {
        QList<OfflineItem> held;
        for (const OfflineItem &item : items) {
            if (section.holds(item))
                held.append(item);
        }
        if (held.isEmpty())
            continue;
        _header(l->pick(section.english, section.turkish));
        // Bounds of the queued rows within this section, as running ones can stand among them.
        // With running, queued, queued, queued they are 1 and 3: row 1 may only go down, row 2
        // both ways, row 3 only up. A single queued row has both bounds at its own index and
        // cannot move.
        qsizetype firstQueued = -1, lastQueued = -1;
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held.at(i).st == OfflineStatus::queued) {
                if (firstQueued < 0)
                    firstQueued = i;
                lastQueued = i;
            }
        }
        for (qsizetype i = 0; i < held.size(); ++i) {
            const bool queued = held.at(i).st == OfflineStatus::queued;
            _row(held.at(i), {.canUp = queued && i != firstQueued, .canDown = queued && i != lastQueued});
        }
    }
}

// Computes everything the row shows up front, so QML needs no rules of its own. The map is also
// what DownloadsBlocks compares: a changed value updates the row, while a changed id resets the
// list.
void DownloadsPage::_row(const OfflineItem &item, const RowOptions &options)
{
    const L10nPtr l = offlineL10n();
    const DownloadService &downloads = DownloadService::instance();
    // An item without a place in the queue gets 1, only so that the status line has a number to
    // work with.
    const int position = downloads.queuePosition(item).value_or(1);
    const bool queued = item.st == OfflineStatus::queued;
    const bool own = !options.orphan && options.playableHere;
    // Agrees with playKind: an orphan plays by its file, whatever its status, while other copies
    // must be finished, still on this device and in the open account.
    const bool playable = options.orphan ? downloads.fileOf(item).has_value()
                                         : options.playableHere && item.st == OfflineStatus::done && !item.dst;
    // This store holds the open account's marks only, hence the own test below; it can be null
    // when no account is open.
    const UserStore *store = AppState::instance().userStore();
    // Stays at -1 when there is no progress to show. A paused item keeps its bar only once
    // something has arrived: p of 0.4 gives 0.4, p of 0 leaves -1.
    double bar = -1;
    if (item.st == OfflineStatus::uploading)
        bar = item.up;
    else if (item.st == OfflineStatus::running || (item.st == OfflineStatus::paused && item.p > 0))
        bar = item.p;
    _blocks.append(QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("row")},
        {QStringLiteral("id"), item.id},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("sub"), item.sub.value_or(QString())},
        {QStringLiteral("status"), offlineStatusLine(*l, item, options.orphan, position, downloads.nowMs())},
        {QStringLiteral("failed"), item.st == OfflineStatus::failed},
        {QStringLiteral("image"), item.img.value_or(QString())},
        {QStringLiteral("watched"),
         own && item.st == OfflineStatus::done && store && store->isWatched(item.key)},
        {QStringLiteral("toLine"), queued && item.dst && item.dstN
                                       ? l->pick(QStringLiteral("To %1"), QStringLiteral("%1 sunucusuna")).arg(*item.dstN)
                                       : QString()},
        {QStringLiteral("bar"), bar},
        {QStringLiteral("moves"), !options.orphan && queued},
        {QStringLiteral("canUp"), options.canUp},
        {QStringLiteral("canDown"), options.canDown},
        {QStringLiteral("pause"), !options.orphan && (queued || item.st == OfflineStatus::running)},
        {QStringLiteral("resume"), !options.orphan && item.st == OfflineStatus::paused},
        {QStringLiteral("retry"), item.st == OfflineStatus::failed && item.dst.has_value()},
        {QStringLiteral("playable"), playable},
        {QStringLiteral("orphan"), options.orphan},
    });
}

std::optional<OfflineItem> DownloadsPage::_byId(const QString &id) const
{
    return DownloadService::instance().byId(id);
}

// Flips what the service holds now, not what the page last showed.
void DownloadsPage::toggleQueue()
{
    DownloadService &downloads = DownloadService::instance();
    downloads.setQueuePaused(!downloads.queuePaused());
}

void DownloadsPage::pause(const QString &id)
{
    DownloadService::instance().pause(id);
}

void DownloadsPage::resume(const QString &id)
{
    DownloadService::instance().resume(id);
}

// The id is passed rather than a row index, because an index on the page also counts headers and
// rows of other sections.
void DownloadsPage::move(const QString &id, int delta)
{
    DownloadService::instance().move(id, delta);
}

void DownloadsPage::retryUpload(const QString &id)
{
    DownloadService::instance().retryUpload(id);
}

void DownloadsPage::remove(const QString &id)
{
    DownloadService::instance().remove(id);
}

// The account is looked up when the button is pressed, as it may have been removed since the row
// was built; an unknown id does nothing.
void DownloadsPage::switchTo(const QString &accountId)
{
    AppState &app = AppState::instance();
    if (const std::optional<Profile> profile = app.profiles().byId(accountId))
        app.openProfile(*profile);
}

} // namespace zelvo
