#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

// One picture of the viewer: a name, an http(s) address or a loader that
// yields the bytes (none on any failure).
struct ViewerImage {
    QString name;
    std::optional<QString> url;
    std::function<QCoro::Task<std::optional<QByteArray>>()> load;
};

// The pictures of the picture viewer page and their decoding. Pages load
// only when the pager builds them. Every picture is fetched and decoded
// here, never through the engine's image cache: addresses may carry a
// login. Decoding is limited to what the screen can show, so a small file
// that declares a huge picture fails instead of taking the memory.
class PictureViewer : public QObject {
    Q_OBJECT
    // PictureViewer.qml is the page.
    QML_NAMED_ELEMENT(PictureViewerModel)
    // From QML: a list of {name, url} or {name, file} (a local path).
    Q_PROPERTY(QVariantList images WRITE setImageList READ imageList NOTIFY imagesChanged)
    Q_PROPERTY(int count READ count NOTIFY imagesChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY indexChanged)
    Q_PROPERTY(QString name READ name NOTIFY indexChanged)
public:
    static constexpr qint64 kMaxBytes = 60LL * 1024 * 1024;

    explicit PictureViewer(QObject *parent = nullptr);
    ~PictureViewer() override;

    void setImages(QList<ViewerImage> images, int initial);
    void setImageList(const QVariantList &images);
    QVariantList imageList() const { return _list; }
    int count() const { return int(_images.size()); }
    int index() const { return _index; }
    void setIndex(int index);
    // "<page> / <count>", the page counted from 1.
    QString counter() const;
    QString name() const;

    // The pager built or dropped a page.
    Q_INVOKABLE void loadPage(int index);
    Q_INVOKABLE void dropPage(int index);
    // "loading", "failed" or "ready".
    Q_INVOKABLE QString pageState(int index) const;
    QImage image(int index) const;

    // Decodes within an allocation limit for screenPixels; a picture larger
    // than twice the screen comes out scaled down. Null on failure.
    static QImage decode(const QByteArray &bytes, QSize screenPixels);
    // The screen's size in device pixels (tests set it).
    static std::function<QSize()> screenPixels;

Q_SIGNALS:
    void imagesChanged();
    void indexChanged();
    void pageChanged(int index);

private:
    struct Page {
        QString state = QStringLiteral("loading");
        QImage image;
        int generation = 0;
    };
    QCoro::Task<> _load(int index, int generation);
    QCoro::Task<std::optional<QByteArray>> _fetch(QString url);

    QList<ViewerImage> _images;
    QVariantList _list;
    QHash<int, Page> _pages;
    int _index = 0;
    int _generation = 0;
    QNetworkAccessManager *_net = nullptr;
};

// One page's picture, fitted whole inside the item.
class PictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::PictureViewer *viewer READ viewer WRITE setViewer NOTIFY sourceChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY sourceChanged)
public:
    explicit PictureItem(QQuickItem *parent = nullptr);
    PictureViewer *viewer() const { return _viewer; }
    void setViewer(PictureViewer *viewer);
    int index() const { return _index; }
    void setIndex(int index);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();

private:
    QPointer<PictureViewer> _viewer;
    int _index = -1;
};

} // namespace zelvo
