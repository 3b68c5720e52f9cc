#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zelvo {

class ServerBrowser;

// The folder browser's listing as the views read it: one row per entry of
// the browser's sorted listing, each value worked out when a card or row
// asks for it, so that a folder of thousands costs only the rows on screen.
// The browser resets it with each listing and refreshes the marks (picked,
// watched, posters, previews) whenever its state changes.
class BrowserEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ServerBrowser")
public:
    enum Role {
        entryIdRole = Qt::UserRole + 1,
        nameRole,
        isDirRole,
        kindRole,
        metaRole,
        durationRole,
        watchedRole,
        progressRole, // a fraction 0..1, -1 for none
        pickedRole,
        thumbnailRole,
        posterRole,
        cacheKeyRole,
        previewUrlRole,
        loadsRole,
    };
    enum class Kind : char { unknown, folder, video, picture, audio, file };

    explicit BrowserEntries(const ServerBrowser &browser, QObject *parent = nullptr);

    // The browser's listing was replaced.
    void reset();
    // What every row shows beside its entry may have changed.
    void refreshMarks();
    // The entry's kind, worked out once per listing.
    Kind kindAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const ServerBrowser &_browser;
    mutable std::vector<Kind> _kinds;
};

} // namespace zelvo
