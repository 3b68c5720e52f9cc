#pragma once

#include "data/catalog/catalog.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "features/adult/adultlockhooks.h"
#include "features/adult/gateback.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelvo {

enum class PinCheck { ok, wrong, wait };

// Keeps adult content behind a PIN for the whole run: the PIN record in
// secure storage (salt, PBKDF2 hash and rounds, never the PIN), throttled
// checks, the unlocked state, the launch gate, the re-lock after time away,
// recovery through an account's secret, and the rules of what adult content
// is hidden or guarded. Runs on the interface thread; only hashing and the
// reading of other accounts' lists run in background workers.
class AdultLock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool showAdult READ showAdult NOTIFY changed)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY changed)
    Q_PROPERTY(bool guarding READ guarding NOTIFY changed)
    Q_PROPERTY(bool pinAtLaunch READ pinAtLaunch NOTIFY changed)
    Q_PROPERTY(bool gateRaised READ gateRaised NOTIFY changed)
public:
    static constexpr QLatin1StringView storageKey{"adult_pin_v1"};
    static constexpr int kRounds = 10000;
    // Records taken over may use 1000 to 200000; more is treated as damage.
    static constexpr int kMinRounds = 1000;
    static constexpr int kMaxRounds = 200000;
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWaitMs = 30'000;
    static constexpr qint64 kAwayMs = 300'000;
    static inline const QString recordingsFolder = QStringLiteral("Zelvo Player Kayıtlar");

    using Hasher = std::function<QFuture<QString>(QString pin, QString salt, int rounds)>;
    using KeysReader = std::function<QFuture<QSet<QString>>(QString folder)>;
    using Clock = std::function<qint64()>; // milliseconds, only differences count

    explicit AdultLock(QObject *parent = nullptr);
    ~AdultLock() override;

    static AdultLock &instance();
    static void resetInstanceForTest(); // the next instance() makes a fresh one

    // Wiring; tests and the application state replace these.
    void setHooks(AdultLockHooks hooks) { _hooks = std::move(hooks); }
    const AdultLockHooks &hooks() const { return _hooks; }
    void setStorage(SecureStorage *storage) { _storage = storage; } // null: the process-wide one
    void setClock(Clock clock) { _now = std::move(clock); }
    void setHasher(Hasher hasher) { _hasher = std::move(hasher); }
    void setAdultKeysIn(KeysReader reader) { _adultKeysIn = std::move(reader); }
    void setKeepUnlocked(std::function<bool()> keep) { _keepUnlocked = std::move(keep); }

    // State
    bool hasPin() const { return _record.has_value() || _unreadable; }
    bool showAdult() const;
    bool unlocked() const { return _unlockedByPin || !hasPin(); }
    bool guarding() const { return showAdult() && !unlocked(); }
    bool pinAtLaunch() const;
    bool gateRaised() const { return _gateRaised; }
    // {"salt", "hash", "rounds"}; none without a readable record.
    std::optional<QJsonObject> pinRecord() const;
    // Milliseconds left of the throttle wait; none when there is no wait.
    std::optional<qint64> waitLeft();

    // PIN life cycle. Storage failures throw AdultPinError and leave the
    // lock as it was. While load() waits for secure storage, a PIN the
    // settings know of guards and holds the launch gate.
    QCoro::Task<void> load();
    QCoro::Task<void> setPin(QString pin); // throws for a text that fails validPin
    QCoro::Task<void> removePin();
    static bool validPin(const QString &text);
    static bool validPinRecord(const QJsonObject &record);
    QCoro::Task<bool> importPinRecord(QJsonObject record);

    // Checks. unlock: a correct PIN also opens adult content for the run and
    // lowers the launch gate.
    QCoro::Task<PinCheck> check(QString pin, bool unlock);

    // Launch gate and re-lock
    void setPinAtLaunch(bool on);
    QFuture<void> gatePassed();
    void watchApp(bool backLeaves = false);
    GateBack *gateBack() const { return _gateBack.get(); }
    void appHidden();
    void appShown();
    void stillShown();

    // Recovery: an account's password or playlist link removes the PIN.
    static bool hasRecoverySecret(const Profile &profile);
    QList<Profile> recoveryAccounts() const;
    bool accountsWithoutPassword() const;
    static bool opensWith(const Profile &profile, const QString &text);
    static bool showsSecretOf(const Profile &profile, const QString &text);
    static bool looksLikeLink(const QString &text) { return text.contains(QLatin1String("://")); }
    QCoro::Task<PinCheck> recover(QString text);
    QCoro::Task<bool> resetWithoutAccounts();

    QCoro::Task<void> setShowAdult(bool show);

    // Visibility: catalogue items and categories
    bool guards(const CatalogItem &item) const;
    bool shows(const CatalogItem &item) const { return !guards(item); }
    bool guardsCategory(Section section, const QString &categoryId) const;
    // Without the adult catalogue items while guarding; elements that are
    // not catalogue items stay.
    template <typename T>
    QList<T> visible(const QList<T> &elements) const;
    template <typename T>
    QList<T> unguarded(const QList<T> &items) const { return visible(items); }

    // Live channel lists
    QList<ChannelPtr> shownChannels(const QList<ChannelPtr> &channels, const ChannelPtr &current) const;
    ChannelPtr zapTarget(const QList<ChannelPtr> &channels, const ChannelPtr &current, int step,
                         bool skipGuarded = false) const;

    // Offline copies, possibly of other accounts
    bool guardsCopy(const QString &account, const QString &key, std::optional<bool> adult);
    bool listsCopy(const QString &account, const QString &key, std::optional<bool> adult);

    // Television recordings, their files and folders
    const QSet<QString> &adultFolders() const { return _adultFolders; }
    void addAdultFolder(const QString &name) { _adultFolders.insert(name); }
    bool listsRecording(const QString &channelName, std::optional<bool> adult,
                        const std::optional<QString> &channelKey) const;
    bool guardsRecording(const QString &channelName, std::optional<bool> adult,
                         const std::optional<QString> &channelKey) const;
    bool guardsRecordingFile(const QString &path, const QString &name, bool isDir = false) const;
    bool listsRecordingFile(const QString &path, const QString &name, bool isDir) const;

Q_SIGNALS:
    void changed();

private:
    struct Record {
        QString salt;
        QString hash;
        std::optional<int> rounds;
    };
    enum class ReadOutcome { record, none, failed };

    SecureStorage &_store() const;
    SettingsStore *_settings() const { return _hooks.settings(); }
    CatalogPtr _catalog() const;
    qint64 _nowMs() const { return _now(); }
    QCoro::Task<ReadOutcome> _readRecord(std::optional<Record> *record);
    QCoro::Task<void> _writeRecord(Record record);
    void _adopt(Record record);
    void _pinSet(bool value);
    PinCheck _count(bool matched, bool unlock = false);
    void _setGate(bool raised);

    static QString _linkKey(const QString &link);
    static std::optional<QString> _linkPassword(const QString &link);

    bool _adultCopy(const QString &account, const QString &key, std::optional<bool> adult);
    std::optional<QSet<QString>> _savedAdultKeys(const QString &account);
    QCoro::Task<void> _collectAdultKeys(QString account, QFuture<QSet<QString>> reading);
    bool _adultRecording(const QString &channelName, const std::optional<QString> &channelKey,
                         std::optional<bool> adult) const;
    bool _adultRecordingFile(const QString &path, const QString &name, bool isDir) const;
    bool _adultFolder(const QString &name) const;
    static QString _decoded(const QString &path);

    AdultLockHooks _hooks;
    SecureStorage *_storage = nullptr;
    Clock _now;
    Hasher _hasher;
    KeysReader _adultKeysIn;
    std::function<bool()> _keepUnlocked;

    std::optional<Record> _record;
    bool _unreadable = false; // a PIN is known to exist but could not be read
    bool _unlockedByPin = false;
    qint64 _failedChecks = 0;
    std::optional<qint64> _waitUntil;
    std::optional<qint64> _hiddenAt;
    bool _gateRaised = false;
    std::optional<QPromise<void>> _gatePending;
    QSet<QString> _adultFolders;
    QHash<QString, std::optional<QSet<QString>>> _savedAdultKeysCache;
    bool _watching = false;
    std::unique_ptr<GateBack> _gateBack;
};

template <typename T>
QList<T> AdultLock::visible(const QList<T> &elements) const
{
    if constexpr (std::is_convertible_v<T, std::shared_ptr<const CatalogItem>>) {
        if (!guarding())
            return elements;
        const CatalogPtr catalog = _catalog();
        QList<T> kept;
        kept.reserve(elements.size());
        for (const T &element : elements) {
            if (!element || !catalog->isAdult(*element))
                kept.append(element);
        }
        return kept;
    } else {
        return elements;
    }
}

} // namespace zelvo
