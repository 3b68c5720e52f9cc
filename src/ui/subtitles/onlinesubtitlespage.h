#pragma once

#include "features/subtitles/subtitleservices.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The state of the "Subtitles from the internet" page: the form (title,
// year, season, episode, series switch), languages and source, searches
// through the facade, and one download at a time that closes the page
// with its subtitle.
class OnlineSubtitlesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OnlineSubtitlesPage::open")
    Q_PROPERTY(QString title MEMBER _title NOTIFY changed)
    Q_PROPERTY(QString year MEMBER _year NOTIFY changed)
    Q_PROPERTY(QString season MEMBER _season NOTIFY changed)
    Q_PROPERTY(QString episode MEMBER _episode NOTIFY changed)
    Q_PROPERTY(bool series MEMBER _series NOTIFY changed)
    Q_PROPERTY(QStringList langs READ langs NOTIFY changed)
    Q_PROPERTY(QString langsLabel READ langsLabel NOTIFY changed)
    Q_PROPERTY(QString chosenSource READ chosenSource NOTIFY changed)
    Q_PROPERTY(QString effectiveSource READ effectiveSource NOTIFY changed)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY changed)
    Q_PROPERTY(bool sourceWarn READ sourceWarn NOTIFY changed)
    Q_PROPERTY(QString sourceNote READ sourceNote NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool noService READ noService NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(QString downloadingId READ downloadingId NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QStringList failureLines READ failureLines NOTIFY changed)
    // Under a search that found nothing; empty while a service's failure
    // line says why nothing came.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
public:
    OnlineSubtitlesPage(SubtitleQuery opener, QObject *parent = nullptr);

    // Pushes the page; its downloaded subtitle, or none when the user went back.
    static QCoro::Task<std::optional<FetchedSubtitle>> open(QPointer<QQuickItem> context, SubtitleQuery query);

    QStringList langs() const { return _langs; }
    QString langsLabel() const;
    QString chosenSource() const { return wireName(_chosen); }
    QString effectiveSource() const { return wireName(_effective()); }
    QString sourceLabel() const;
    bool sourceWarn() const { return _ready && _effective() != _chosen; }
    QString sourceNote() const;
    bool ready() const { return _ready; }
    bool noService() const;
    bool busy() const { return _busy; }
    bool searched() const { return _searched; }
    QString downloadingId() const { return _downloading.value_or(QString()); }
    QVariantList results() const;
    QStringList failureLines() const;
    QString emptyText() const;
    QString error() const { return _error; }
    QVariantList sources() const;

    const std::optional<SubtitleQuery> &lastQuery() const { return _query; }
    const std::optional<FetchedSubtitle> &result() const { return _result; }
    bool isFinished() const { return _finished; }

    Q_INVOKABLE void search();
    // Picks a source of the menu; a source without its key runs the set-up
    // first (from the context's navigator).
    Q_INVOKABLE void pickSource(QQuickItem *context, const QString &wire);
    // The services page, then a search again when any service works.
    Q_INVOKABLE void setUp(QQuickItem *context, const QString &wire = {});
    // The languages sheet: its rows, a checkbox's change, its opening and closing.
    Q_INVOKABLE QVariantList languageRows() const;
    Q_INVOKABLE void toggleLanguage(const QString &code);
    Q_INVOKABLE void languagesOpened();
    Q_INVOKABLE void languagesClosed();
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void dismiss();

    // The form in one row from 980 px with the series fields, 720 without;
    // the search button's label from 1100 px in one row, 480 in two.
    Q_INVOKABLE static bool oneRow(qreal width, bool series) { return width >= (series ? 980 : 720); }
    Q_INVOKABLE static bool searchLabel(qreal width, bool oneRowLayout) { return width >= (oneRowLayout ? 1100 : 480); }

Q_SIGNALS:
    void changed();
    void finished();

private:
    SubtitleSource _effective() const;
    SubtitleQuery _formQuery() const;
    void _storeSource(SubtitleSource source);
    void _search(SubtitleQuery query);
    static QCoro::Task<void> _start(QPointer<OnlineSubtitlesPage> self);
    static QCoro::Task<void> _run(QPointer<OnlineSubtitlesPage> self, SubtitleQuery query, quint64 generation);
    static QCoro::Task<void> _pick(QPointer<OnlineSubtitlesPage> self, OnlineSubtitle result);
    static QCoro::Task<void> _setUp(QPointer<OnlineSubtitlesPage> self, QPointer<QQuickItem> context,
                                    std::optional<SubtitleSource> source);

    SubtitleQuery _opener;
    QString _title, _year, _season, _episode;
    bool _series = false;
    QStringList _langs;
    QSet<QString> _langsAtOpen;
    SubtitleSource _chosen = SubtitleSource::all;
    std::optional<SubtitleQuery> _query;
    bool _ready = false;
    bool _busy = false;
    bool _searched = false;
    quint64 _generation = 0;
    std::optional<QString> _downloading;
    QList<OnlineSubtitle> _results;
    QList<SubtitleServiceException> _failures;
    QString _error;
    bool _finished = false;
    std::optional<FetchedSubtitle> _result;
};

} // namespace zelvo
