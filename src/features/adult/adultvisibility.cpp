// What adult content is hidden (left out of lists) or guarded (the PIN opens
// it): catalogue items, channel lists, offline copies, recordings and their
// files. Called for every row of long lists: only in-memory sets are read.
#include "features/adult/adultlock.h"

#include "core/linkurl.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace zelvo {

bool AdultLock::guards(const CatalogItem &item) const
{
    return guarding() && _catalog()->isAdult(item);
}

bool AdultLock::guardsCategory(Section section, const QString &categoryId) const
{
    return guarding() && _catalog()->adultCategoryIds(section).contains(categoryId);
}

QList<ChannelPtr> AdultLock::shownChannels(const QList<ChannelPtr> &channels, const ChannelPtr &current) const
{
    if (showAdult())
        return channels;
    const CatalogPtr catalog = _catalog();
    QList<ChannelPtr> shown;
    for (const ChannelPtr &channel : channels) {
        if ((current && channel->key == current->key) || !catalog->isAdult(*channel))
            shown.append(channel);
    }
    return shown;
}

ChannelPtr AdultLock::zapTarget(const QList<ChannelPtr> &channels, const ChannelPtr &current, int step,
                                bool skipGuarded) const
{
    const qsizetype n = channels.size();
    const auto isCurrent = [&current](const ChannelPtr &channel) {
        return current && channel->key == current->key;
    };
    qsizetype c = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isCurrent(channels[i])) {
            c = i;
            break;
        }
    }
    const CatalogPtr catalog = _catalog();
    const bool shown = showAdult();
    const bool guard = guarding();
    for (qsizetype i = 1; i <= n; ++i) {
        const qsizetype at = (((c + step * i) % n) + n) % n;
        const ChannelPtr &channel = channels[at];
        if (isCurrent(channel))
            return channel;
        const bool adult = catalog->isAdult(*channel);
        if (!shown && adult)
            continue;
        if (!skipGuarded || !(guard && adult))
            return channel;
    }
    return current;
}

bool AdultLock::_adultCopy(const QString &account, const QString &key, std::optional<bool> adult)
{
    if (adult == true)
        return true;
    const std::optional<Profile> open = _hooks.openAccount();
    if (open && open->id() == account) {
        // Read afresh once another account is open: its lists may change.
        _savedAdultKeysCache.remove(account);
        return _catalog()->isAdultKey(key);
    }
    if (adult == false)
        return false;
    const std::optional<QSet<QString>> keys = _savedAdultKeys(account);
    // Until the account's lists say otherwise the copy counts as adult.
    return !keys || keys->contains(key);
}

std::optional<QSet<QString>> AdultLock::_savedAdultKeys(const QString &account)
{
    const auto known = _savedAdultKeysCache.constFind(account);
    if (known != _savedAdultKeysCache.constEnd())
        return *known;
    const std::optional<QString> folder = _hooks.catalogDir(account);
    if (!folder)
        return QSet<QString>();
    if (!QFileInfo::exists(*folder + QLatin1String("/get_vod_streams.json"))
        && !QFileInfo::exists(*folder + QLatin1String("/get_series.json"))) {
        _savedAdultKeysCache.insert(account, QSet<QString>());
        return QSet<QString>();
    }
    _savedAdultKeysCache.insert(account, std::nullopt);
    QFuture<QSet<QString>> reading = _adultKeysIn(*folder);
    _collectAdultKeys(account, std::move(reading)); // not awaited: the lists redraw when it ends
    return std::nullopt;
}

QCoro::Task<void> AdultLock::_collectAdultKeys(QString account, QFuture<QSet<QString>> reading)
{
    QPointer<AdultLock> self(this);
    QSet<QString> keys;
    try {
        keys = co_await reading;
    } catch (...) {
        // Unreadable lists: no adult keys known for that account.
    }
    if (!self)
        co_return;
    const auto entry = _savedAdultKeysCache.find(account);
    if (entry == _savedAdultKeysCache.end() || entry->has_value())
        co_return;
    *entry = std::move(keys);
    Q_EMIT changed();
}

bool AdultLock::guardsCopy(const QString &account, const QString &key, std::optional<bool> adult)
{
    return guarding() && _adultCopy(account, key, adult);
}

bool AdultLock::listsCopy(const QString &account, const QString &key, std::optional<bool> adult)
{
    if (showAdult() && !guarding())
        return true;
    return !_adultCopy(account, key, adult);
}

bool AdultLock::_adultRecording(const QString &channelName, const std::optional<QString> &channelKey,
                                std::optional<bool> adult) const
{
    if (adult == true)
        return true;
    if (!channelKey)
        return _catalog()->isAdultChannelName(channelName);
    return _catalog()->isAdultKey(*channelKey);
}

bool AdultLock::listsRecording(const QString &channelName, std::optional<bool> adult,
                               const std::optional<QString> &channelKey) const
{
    if (showAdult() && !guarding())
        return true;
    return !_adultRecording(channelName, channelKey, adult);
}

bool AdultLock::guardsRecording(const QString &channelName, std::optional<bool> adult,
                                const std::optional<QString> &channelKey) const
{
    return guarding() && _adultRecording(channelName, channelKey, adult);
}

QString AdultLock::_decoded(const QString &path)
{
    if (!path.contains(QLatin1Char('%')))
        return path;
    bool ok = true;
    const QString decoded = LinkUrl::percentDecode(path, false, &ok);
    return ok ? decoded : path;
}

bool AdultLock::_adultFolder(const QString &name) const
{
    return _adultFolders.contains(name) || _catalog()->isAdultChannelFolder(name);
}

bool AdultLock::_adultRecordingFile(const QString &path, const QString &name, bool isDir) const
{
    static const QRegularExpression recordingName(QStringLiteral(
        R"(\A(.+) \d{4}-\d{2}-\d{2} \d{2}\.\d{2}(?:\.\d{2})?(?: \(-\d+s\))?(?: \(\d+\))?(?:\.ts)?\z)"));
    // The segment after the last recordings folder of the path ("/" and ":"
    // separate), walked in place: disk listings ask this for every entry.
    const QString decoded = _decoded(path);
    const QStringView whole(decoded);
    bool afterFolder = false; // the segment just walked is the recordings folder
    bool folderSeen = false;
    QStringView channel;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && whole[i] != QLatin1Char('/') && whole[i] != QLatin1Char(':'))
            continue;
        const QStringView segment = whole.sliced(start, i - start);
        if (afterFolder)
            channel = segment;
        afterFolder = segment == recordingsFolder;
        if (afterFolder) {
            folderSeen = true;
            channel = {};
        }
        start = i + 1;
    }
    if (folderSeen && !afterFolder && !channel.isEmpty())
        return _adultFolder(channel.toString());
    if (isDir)
        return false;
    // A recording's name holds a date and a time after a blank.
    if (!name.contains(QLatin1Char(' ')) || !name.contains(QLatin1Char('-')))
        return false;
    const QRegularExpressionMatch match = recordingName.match(name);
    return match.hasMatch() && _adultFolder(match.captured(1));
}

bool AdultLock::guardsRecordingFile(const QString &path, const QString &name, bool isDir) const
{
    return guarding() && _adultRecordingFile(path, name, isDir);
}

bool AdultLock::listsRecordingFile(const QString &path, const QString &name, bool isDir) const
{
    return showAdult() || !_adultRecordingFile(path, name, isDir);
}

} // namespace zelvo
