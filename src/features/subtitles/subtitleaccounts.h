#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelvo {

// The subtitle-service credentials, kept only in secure storage under
// "subsvc.<field>", read once per run and shared by the facade and both
// providers. Storage failures are swallowed.
class SubtitleAccounts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QString> osKey;  // the user's own OpenSubtitles key
    std::optional<QString> osUser;
    std::optional<QString> osPass;
    std::optional<QString> subsourceKey;
    bool loaded() const { return _loaded; }

    // Reads the four values unless already loaded; a failed read stops
    // the rest. Never fails.
    QCoro::Task<void> load();
    // Holds the values (the password as typed, the others trimmed; a null
    // own key stays null) and writes all four at once: blank deletes, but
    // only a value that was read (or found absent): a blank field shown
    // because storage could not be read leaves what it holds alone.
    QCoro::Task<void> save(std::optional<QString> key, QString pass, QString user, QString subsource);

    // The own key when not empty, else the application's.
    QString effectiveOpenSubtitlesKey() const;
    bool hasOpenSubtitles() const { return !effectiveOpenSubtitlesKey().isEmpty(); }
    bool hasSubSource() const { return !subsourceKey.value_or(QString()).isEmpty(); }
    bool any() const { return hasOpenSubtitles() || hasSubSource(); }

    // The application's OpenSubtitles key: the build option
    // ZELVO_OPENSUBTITLES_KEY, empty unless a builder gave one.
    static QString appOpenSubtitlesKey();

Q_SIGNALS:
    void changed();

private:
    bool _loaded = false;
    bool _readWhole = false; // every field read or found absent
};

} // namespace zelvo
