/*
 * Takes a subtitle file from disk or memory to the player as a track, and keeps the subtitle
 * delay. A picked file is checked and read on a worker, kept in `_external`, then decoded and
 * written as a UTF-8 temporary file on a worker again, and that path goes to libmpv with
 * `sub-add`. The coroutines run on the session's thread between waits, and a session or player can
 * vanish during a wait, so they hold both through QPointer and look again after resuming.
 * `_showing` numbers the showings so that an overtaken one stops before it touches the player.
 * Temporary files collect in `_files` until the destructor deletes them.
 */
#include "ui/player/sheets/subtitlesession.h"

#include "data/langinfo.h"
#include "player/subtitles/subtitleencoding.h"
#include "ui/kit/l10n.h"
#include "ui/kit/settingssource.h"
#include "data/settings/settingsstore.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvo {

namespace {

// Lower case and without the dot, because readDeviceBytes lowers a file's extension before looking
// it up here.
const QStringList &extensions()
{
    static const QStringList list = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                     QStringLiteral("vtt"), QStringLiteral("sub"), QStringLiteral("smi"),
                                     QStringLiteral("txt")};
    return list;
}

// Called before the worker starts, so the worker gets a copied value and never touches the
// settings store. Without a store the answer is "auto".
QString encodingSetting()
{
    SettingsStore *settings = appSettingsStore();
    return settings ? settings->subtitleEncoding() : QStringLiteral("auto");
}

QString tooBigText()
{
    return L10n::active()->pick(QStringLiteral("This file is too big for a subtitle."),
                                QStringLiteral("Bu dosya altyazı için çok büyük."));
}

// Meant for a read that gave no subtitle: whatever is not `tooBig` becomes the general sentence,
// `none` included.
QString sentenceOf(SubtitleSession::FileProblem problem)
{
    return problem == SubtitleSession::FileProblem::tooBig ? tooBigText() : SubtitleSession::unreadableText();
}

// The whole of a regular file of at most limit bytes. Anything else named
// like a subtitle (a FIFO, a device) could block its reader for ever or
// never end, so it is refused before a byte is read; the open itself does
// not wait for a FIFO's writer.
std::pair<QByteArray, SubtitleSession::FileProblem> readRegularFile(const QString &path, qint64 limit)
{
    using Problem = SubtitleSession::FileProblem;
    QFile file;
#ifdef Q_OS_UNIX
    // O_CLOEXEC keeps the descriptor from leaking into programs started while it is open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {{}, Problem::unreadable};
    struct stat status {};
    // The check looks at the open descriptor, not at the path, so the file that was checked is the
    // one that gets read even if the path is replaced in between.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {{}, Problem::unreadable};
    }
    if (status.st_size > limit) {
        ::close(fd);
        return {{}, Problem::tooBig};
    }
    // From a successful open on, QFile owns the descriptor and closes it. Until then every way out
    // has to close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, Problem::unreadable};
    }
#else
    if (!QFileInfo(path).isFile())
        return {{}, Problem::unreadable};
    file.setFileName(path);
    if (file.size() > limit)
        return {{}, Problem::tooBig};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, Problem::unreadable};
#endif
    // One byte past the limit tells a file that grew since it was measured.
    QByteArray bytes = file.read(limit + 1);
    // A failed read can look like a short or empty file; only the error state tells them apart. A
    // truly empty file passes with empty bytes.
    if (file.error() != QFileDevice::NoError)
        return {{}, Problem::unreadable};
    // With the limit of 8388608 bytes up to 8388609 are asked for: a file of exactly the limit
    // gives 8388608 and passes, a longer one gives 8388609 and is refused.
    if (bytes.size() > limit)
        return {{}, Problem::tooBig};
    return {bytes, Problem::none};
}

// A decoded subtitle as libmpv reads it: UTF-8 in an owner-only file of a
// random name (the subtitle's own name never becomes a path). The caller
// removes the file.
struct PreparedSubtitle {
    // Filled in even when the file could not be written.
    QString encoding;
    QString path; // empty when it could not be written
};

PreparedSubtitle prepareSubtitle(const QByteArray &bytes, const QString &setting, const QString &language)
{
    const DecodedSubtitle decoded = decodeSubtitle(bytes, setting, language);
    PreparedSubtitle prepared{decoded.encoding, {}};
    // Qt replaces the XXXXXX with random characters when it opens the file.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("zelvo-sub-XXXXXX.srt")));
    if (!file.open())
        return prepared;
    const QByteArray text = decoded.text.toUtf8();
    // The size is compared in UTF-8 bytes, not characters. The flush belongs to the test because
    // buffered data may meet a full disk only then.
    const bool written = file.write(text) == text.size() && file.flush();
    if (written) {
        // Automatic removal stays on until the text is completely written, so a partial file
        // disappears with the QTemporaryFile on return.
        file.setAutoRemove(false);
        prepared.path = file.fileName();
    }
    return prepared;
}

// Reading, decoding and writing run on a worker: at the size limit they
// take the better part of a second.
QCoro::Task<PreparedSubtitle> prepareOffThread(QByteArray bytes, QString setting, QString language)
{
    // QtConcurrent::run copies its arguments, so the worker does not depend on the caller's
    // variables.
    QFuture<PreparedSubtitle> preparing = QtConcurrent::run(prepareSubtitle, bytes, setting, language);
    PreparedSubtitle prepared = co_await preparing;
    co_return prepared;
}

} // namespace

SubtitleSession::SubtitleSession(QObject *parent)
    : QObject(parent), _languageCode(L10n::active()->localeName())
{
}

// A preparation still running at this point finds the session gone and deletes its own file in
// _prepare.
SubtitleSession::~SubtitleSession()
{
    for (const QString &path : std::as_const(_files))
        QFile::remove(path);
}

// The new code counts from the next decoding on; a subtitle already shown is not decoded again
// here.
void SubtitleSession::setLanguageCode(const QString &code)
{
    if (code == _languageCode)
        return;
    _languageCode = code;
    emit changed();
}

QString SubtitleSession::unreadableText()
{
    return L10n::active()->pick(QStringLiteral("This subtitle file couldn't be read."),
                                QStringLiteral("Bu altyazı dosyası okunamadı."));
}

// The temporary files stay listed in `_files`, because the player may still have one of them
// loaded.
void SubtitleSession::reset()
{
    ++_showing; // a showing still being prepared is dropped
    _external.reset();
    _shownTitle.clear();
    _delay = 0;
    emit changed();
}

// Works without a player too: the value is stored, `_player` becomes null, and the next follow()
// with a player sends it.
void SubtitleSession::setDelay(MpvPlayer *player, double seconds)
{
    _delay = steppedDelay(seconds, kDelayLimit);
    _player = player;
    emit changed();
    if (player)
        player->setProperty(QStringLiteral("sub-delay"), oneDecimal(_delay));
}

void SubtitleSession::follow(MpvPlayer *player)
{
    // A null player is ignored, so the gap between two players loses nothing. `_player` is a
    // QPointer and turns null with its object, so a new player at the same address still counts as
    // new.
    if (!player || player == _player)
        return;
    _player = player;
    // A new player starts without delay: only another one needs sending.
    if (_delay != 0)
        setDelay(player, _delay);
}

// Takes the part before the extension: "Film.tr.srt" splits into film, tr, srt and gives "tr",
// while "film.srt" has two parts and gives none. Whatever stands there is passed on, so
// "Film.part1.srt" hands "part1" to normalizeLangCode.
std::optional<QString> SubtitleSession::guessLanguage(const QString &fileName)
{
    const QStringList parts = fileName.toLower().split(QLatin1Char('.'));
    if (parts.size() <= 2)
        return std::nullopt;
    return normalizeLangCode(parts.at(parts.size() - 2));
}

// Uses no session state, which lets loadFile run it on a worker. The extension is tested first, so
// a file of another kind is never opened.
SubtitleSession::DeviceFile SubtitleSession::readDeviceBytes(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "Film.SRT" gives "srt"; a name without a dot gives an empty extension, which is not in the
    // list.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!extensions().contains(extension))
        return {std::nullopt, FileProblem::unreadable};
    auto [bytes, problem] = readRegularFile(path, kMaxFileBytes);
    if (problem != FileProblem::none)
        return {std::nullopt, problem};
    ExternalSubtitle subtitle;
    subtitle.name = name;
    subtitle.bytes = std::move(bytes);
    return {std::move(subtitle), FileProblem::none};
}

std::pair<std::optional<ExternalSubtitle>, std::optional<QString>> SubtitleSession::readDeviceFile(const QString &path)
{
    DeviceFile read = readDeviceBytes(path);
    if (!read.subtitle)
        return {std::nullopt, sentenceOf(read.problem)};
    return {std::move(read.subtitle), std::nullopt};
}

// Finds the file's track by title, which works because _hand gives the player the file's name as
// the title. None until the player lists the track.
std::optional<SheetTrack> SubtitleSession::extTrack(const MpvPlayer *player) const
{
    if (!_external || !player)
        return std::nullopt;
    for (const SheetTrack &track : tracksOf(player->trackList(), QStringLiteral("sub"))) {
        if (track.id != u"auto" && track.id != u"no" && track.title == _external->name)
            return track;
    }
    return std::nullopt;
}

// A selected track with `data` set counts as the file whatever its title, as long as a file is
// held. So if b.srt is still being prepared and such a track of a.srt is selected, the answer is
// already true. Otherwise the title match of extTrack decides.
bool SubtitleSession::extSelected(const MpvPlayer *player) const
{
    if (!player)
        return false;
    const QList<SheetTrack> tracks = tracksOf(player->trackList(), QStringLiteral("sub"));
    const QString current = selectedTrackId(tracks);
    for (const SheetTrack &track : tracks) {
        if (track.id == current && track.data && track.id != u"auto")
            return _external.has_value();
    }
    const std::optional<SheetTrack> ext = extTrack(player);
    return ext && ext->id == current;
}

// Parameters are taken by value because the coroutine outlives the call; a reference could dangle
// after the first wait. False also when the session went away before the player answered.
QCoro::Task<bool> SubtitleSession::_hand(QPointer<MpvPlayer> player, QString path, QString title,
                                         std::optional<QString> language)
{
    if (!player)
        co_return false;
    QPointer<SubtitleSession> self(this);
    // The order is that of mpv's sub-add: path, flag, title, language. "select" makes the new
    // track current at once.
    const QVariantList arguments = {QStringLiteral("sub-add"), path, QStringLiteral("select"), title,
                                    language.value_or(QString())};
    const MpvReply reply = co_await player->command(arguments);
    co_return self && reply.ok();
}

// The encoding setting and language are read at the call, so a change made while the worker runs
// affects only the next preparation.
QCoro::Task<std::pair<QString, QString>> SubtitleSession::_prepare(QByteArray bytes)
{
    QPointer<SubtitleSession> self(this);
    QCoro::Task<PreparedSubtitle> preparing = prepareOffThread(std::move(bytes), encodingSetting(), _languageCode);
    const PreparedSubtitle prepared = co_await preparing;
    // No session is left to record the file for later removal, so it is deleted here.
    if (!self) {
        if (!prepared.path.isEmpty())
            QFile::remove(prepared.path);
        co_return std::pair<QString, QString>();
    }
    // libmpv reads it while the session lives; removed with the session.
    if (!prepared.path.isEmpty())
        _files.append(prepared.path);
    co_return std::pair<QString, QString>(prepared.path, prepared.encoding);
}

// False means that there is nothing to show, the file could not be written, the player refused it,
// or the session or player went away. A showing overtaken by another gives true, so that its
// caller reports no error.
QCoro::Task<bool> SubtitleSession::showExternal(QPointer<MpvPlayer> player)
{
    if (!_external || !player)
        co_return false;
    QPointer<SubtitleSession> self(this);
    // Taken before the first wait. If this showing gets 4 and another starts and gets 5, this one
    // resumes, sees 4 against 5 and stops.
    const quint64 showing = ++_showing;
    const QString name = _external->name;
    QCoro::Task<std::pair<QString, QString>> preparing = _prepare(_external->bytes);
    const std::pair<QString, QString> prepared = co_await preparing;
    if (!self)
        co_return false;
    const QString path = prepared.first;
    // A later file or encoding took over while this one was prepared: that
    // showing decides, and this one has nothing to report.
    if (showing != _showing)
        co_return true;
    // SubtitleSheetModel::encodingLine passes this on as the resolved encoding.
    if (_external)
        _external->encoding = prepared.second;
    if (path.isEmpty() || !player)
        co_return false;
    // The track of the previous load, which may carry another file's name.
    std::optional<SheetTrack> previous;
    // Compared with `_shownTitle`, not with the current name, since `_external` may already hold
    // another file. An empty title means no earlier showing to clean up after.
    for (const SheetTrack &track : tracksOf(player->trackList(), QStringLiteral("sub"))) {
        if (track.data && !_shownTitle.isEmpty() && track.title == _shownTitle)
            previous = track;
    }
    // Removed before the new track is added: decoding the same file again gives both the same
    // title, and extTrack would return whichever is listed first.
    if (previous) {
        // A failure leaves an old track behind, which is harmless.
        const QVariantList remove = {QStringLiteral("sub-remove"), previous->id.toInt()};
        const MpvReply removed = co_await player->command(remove);
        Q_UNUSED(removed);
        if (!self || !player)
            co_return false;
    }
    // Set before waiting for the player, so a showing that begins meanwhile already looks for this
    // title.
    _shownTitle = name;
    const bool shown = co_await _hand(player, path, name, guessLanguage(name));
    if (self)
        emit changed();
    co_return shown;
}

// The first `changed` lets views show the file's name while it is being prepared. Without a player
// the file is still kept and the result is false; a later showExternal can show it.
QCoro::Task<bool> SubtitleSession::useExternal(QPointer<MpvPlayer> player, ExternalSubtitle subtitle)
{
    _external = std::move(subtitle);
    emit changed();
    co_return co_await showExternal(player);
}

// Leaves `_external`, `_showing` and `_shownTitle` alone, so a showing under way carries on. The
// temporary file still joins `_files`.
QCoro::Task<bool> SubtitleSession::addTrack(QPointer<MpvPlayer> player, ExternalSubtitle subtitle)
{
    if (!player)
        co_return false;
    QPointer<SubtitleSession> self(this);
    QCoro::Task<std::pair<QString, QString>> preparing = _prepare(subtitle.bytes);
    const std::pair<QString, QString> prepared = co_await preparing;
    const QString path = prepared.first;
    if (!self || path.isEmpty())
        co_return false;
    co_return co_await _hand(player, path, subtitle.name, guessLanguage(subtitle.name));
}

QCoro::Task<> SubtitleSession::applyEncoding(QPointer<MpvPlayer> player)
{
    if (!_external || !player)
        co_return;
    // The selection has to be noted before showExternal, which makes the file's new track the
    // current one.
    const bool wasShown = extSelected(player);
    const QList<SheetTrack> tracks = tracksOf(player->trackList(), QStringLiteral("sub"));
    const QString current = selectedTrackId(tracks);
    bool currentIsData = false;
    for (const SheetTrack &track : tracks)
        currentIsData = currentIsData || (track.id == current && track.data);
    QPointer<SubtitleSession> self(this);
    co_await showExternal(player);
    if (!self || !player)
        co_return;
    // If a stream track "2" was selected, `sid` goes back to "2" after the file took over. "auto"
    // becomes "no", because the player could otherwise choose the track just added. If the file
    // was showing, its new track stays selected.
    if (!wasShown && !currentIsData)
        selectTrack(player, QStringLiteral("sid"), current == u"auto" ? QStringLiteral("no") : current);
}

// The held file is replaced only after a successful read, so an unreadable choice leaves the
// earlier subtitle in place. If the session goes away the result is none, as for success.
QCoro::Task<std::optional<QString>> SubtitleSession::loadFile(QPointer<MpvPlayer> player, QString path)
{
    QPointer<SubtitleSession> self(this);
    QFuture<DeviceFile> reading = QtConcurrent::run(readDeviceBytes, path);
    DeviceFile read = co_await reading;
    if (!self)
        co_return std::nullopt;
    if (!read.subtitle)
        co_return sentenceOf(read.problem);
    _external = std::move(*read.subtitle);
    emit changed();
    const bool shown = co_await showExternal(player);
    if (!self)
        co_return std::nullopt;
    // Also the answer when there is no player or it refuses the track. The file stays in
    // `_external`, so it can be shown later without being picked again.
    if (!shown)
        co_return unreadableText();
    co_return std::nullopt;
}

void SubtitleSession::loadPickedFile(QObject *player, const QUrl &file)
{
    QPointer<SubtitleSession> self(this);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first wait.
    [](QPointer<SubtitleSession> session, QPointer<MpvPlayer> mpv, QString path) -> QCoro::Task<> {
        const std::optional<QString> error = co_await session->loadFile(mpv, path);
        if (session)
            emit session->fileLoaded(error.value_or(QString()));
    }(self, qobject_cast<MpvPlayer *>(player), file.isLocalFile() ? file.toLocalFile() : file.toString());
}

// The task's result is dropped, so success or failure is not reported through fileLoaded; views
// only see `changed`.
void SubtitleSession::useExternalData(QObject *player, const QString &name, const QByteArray &data)
{
    ExternalSubtitle subtitle;
    subtitle.name = name;
    subtitle.bytes = data;
    useExternal(qobject_cast<MpvPlayer *>(player), std::move(subtitle));
}

namespace {

// Holds the file dialog's answer until the picker reads it.
class FileChoice : public QObject {
    Q_OBJECT
public:
    QVariant file;
    // Tells an answer that already came from one still awaited, since a signal emitted before the
    // wait begins is lost.
    bool done = false;
public Q_SLOTS:
    // The QVariant parameter matches the signature a QML signal with a `var` argument has, which
    // the string-based connect below relies on.
    void finish(const QVariant &chosen)
    {
        file = chosen;
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

} // namespace

// Creates the QML dialog, waits for its answer and reads the chosen file on a worker. The context
// must come from a QML engine and be in a window, or the unreadable sentence is returned.
QCoro::Task<std::pair<std::optional<ExternalSubtitle>, std::optional<QString>>>
SubtitleSession::pickDeviceFile(QPointer<QQuickItem> context)
{
    using Answer = std::pair<std::optional<ExternalSubtitle>, std::optional<QString>>;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window())
        co_return Answer{std::nullopt, unreadableText()};
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Player/SubtitleFileDialog.qml")));
    QPointer<QObject> dialog = component.createWithInitialProperties(
        {{QStringLiteral("parentWindow"), QVariant::fromValue<QObject *>(context->window())}}, engine->rootContext());
    if (!dialog)
        co_return Answer{std::nullopt, unreadableText()};
    auto choice = std::make_shared<FileChoice>();
    // The signal is declared in QML and has no C++ member to point to, so it is connected by name.
    QObject::connect(dialog, SIGNAL(finished(QVariant)), choice.get(), SLOT(finish(QVariant)));
    QMetaObject::invokeMethod(dialog, "open");
    // If the dialog answers from within `open`, the signal has already passed, and waiting for it
    // would never end.
    if (!choice->done) {
        auto waiting = qCoro(choice.get(), &FileChoice::finished);
        co_await std::move(waiting);
    }
    if (dialog)
        dialog->deleteLater();
    const QUrl url = choice->file.toUrl();
    // A dialog closed without a choice leaves no usable URL; both parts empty tell the caller that
    // it was cancelled, not that it failed.
    if (!url.isValid() || url.isEmpty())
        co_return Answer{std::nullopt, std::nullopt};
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QFuture<Answer> reading = QtConcurrent::run([path] { return readDeviceFile(path); });
    const Answer answer = co_await reading;
    co_return answer;
}

// A callback that is not callable is ignored. The engine is needed to build the object, so without
// one the callback gets null even if there is a subtitle.
void giveSubtitle(const QJSValue &callback, QObject *owner, const std::optional<ExternalSubtitle> &subtitle)
{
    if (!callback.isCallable())
        return;
    QJSEngine *engine = owner ? qjsEngine(owner) : nullptr;
    QJSValue call = callback;
    if (!subtitle || !engine) {
        call.call({QJSValue(QJSValue::NullValue)});
        return;
    }
    QJSValue value = engine->newObject();
    value.setProperty(QStringLiteral("name"), subtitle->name);
    // Bytes become an ArrayBuffer in script, which can be handed back to useExternalData as a
    // QByteArray.
    value.setProperty(QStringLiteral("data"), engine->toScriptValue(subtitle->bytes));
    call.call({value});
}

} // namespace zelvo

#include "subtitlesession.moc"
