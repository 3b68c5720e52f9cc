#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo {

// What makes the preview of a listed file through MediaThumbs (a grabbed
// frame or a shrunk picture); the listing that owns the entries offers it.
class PreviewLoader : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<QByteArray>> loadPreview(QString cacheKey) = 0;
};

// The state behind one MediaPreview: the cached bytes at set-up, else one
// load when there is no picture address; on disposal a key that got no
// bytes is forgotten, so rows scrolled away leave the queue. A view that
// reuses its delegates releases the preview when it pools the delegate and
// gives it new inputs: the old key is forgotten the same way, and its late
// answer is dropped. It resumes the preview when it takes the delegate
// back, which may be for the entry it showed before, inputs unchanged.
class MediaPreviewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString cacheKey MEMBER _cacheKey NOTIFY inputChanged)
    Q_PROPERTY(QString url MEMBER _url NOTIFY inputChanged)
    Q_PROPERTY(zelvo::PreviewLoader *loader MEMBER _loader NOTIFY inputChanged)
    // The bytes as a picture address; empty while there are none.
    Q_PROPERTY(QString source READ source NOTIFY bytesChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY bytesChanged)
public:
    explicit MediaPreviewState(QObject *parent = nullptr);
    ~MediaPreviewState() override;

    QString source() const;
    bool failed() const { return _failed; }
    bool hasBytes() const { return _bytes.has_value(); }

    // The delegate left the view for its pool.
    Q_INVOKABLE void release();
    // The delegate is back in the view with the inputs now set.
    Q_INVOKABLE void resume();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputChanged();
    void bytesChanged();

private:
    // The inputs as they stand now, once they have all been set.
    void start();
    void inputsMoved();
    QCoro::Task<> load(QPointer<PreviewLoader> loader, quint64 generation);

    QString _cacheKey;
    QString _url;
    QPointer<PreviewLoader> _loader;
    std::optional<QByteArray> _bytes;
    bool _failed = false;
    bool _completed = false;
    bool _restartQueued = false;
    // The key shown or asked for, none while released.
    std::optional<QString> _shownKey;
    QString _shownUrl;
    QPointer<PreviewLoader> _shownLoader;
    quint64 _generation = 0; // answers of an earlier key are dropped
};

} // namespace zelvo
