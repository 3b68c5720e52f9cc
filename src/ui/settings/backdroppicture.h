#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class SettingsStore;

// What the background picker does with a picture the user chose
// (singleton BackdropPicture): a copy in the support folder becomes the
// backdrop with a fresh framing, and the picture it replaces goes.
class BackdropPicture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Answers the chosen picture's path, or none when nothing was chosen.
    using PickImage = std::function<std::optional<QString>()>;

    using QObject::QObject;

    // Replaces the file dialog (tests); null brings the dialog back.
    static void setPickImage(PickImage pick);
    // A replacement for the file dialog is in place.
    Q_INVOKABLE static bool pickReplaced();
    // The replacement's answer: a path, or "" for none (a failure too).
    Q_INVOKABLE static QString pickWithReplacement();
    // A chosen file as a local path; "" for anything but a local file.
    Q_INVOKABLE static QString localPath(const QUrl &chosen);
    // Where the file dialog opens: the user's pictures folder, or the home
    // folder when there is none (never the folder the app started from).
    Q_INVOKABLE static QUrl startFolder();

    // Makes the kind by name the backdrop ("plain", "grain", "glow",
    // "image"); an unknown name changes nothing.
    Q_INVOKABLE static void choose(const QString &kind);

    // The extension the copy keeps.
    static QString copyExtension(const QString &picked);
    // "<support folder>/backdrop_<nowMs><extension>".
    static QString targetPath(const QString &supportDir, const QString &picked, qint64 nowMs);

    // Copies the picture and makes it the backdrop: the default framing,
    // the "image" kind, the previous picture deleted. Throws
    // std::runtime_error when the copy or the settings fail; then nothing
    // has changed.
    static QCoro::Task<void> use(SettingsStore *settings, QString supportDir, QString picked);
    // The same for the application; done(bool) once it is over, unless
    // owner went away meanwhile. Also drops the decoded pictures of
    // owner's window.
    Q_INVOKABLE void use(const QString &picked, QQuickItem *owner, const QJSValue &done);
};

} // namespace zelvo
