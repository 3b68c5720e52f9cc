#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The setup chooser: how many screens and their arrangement. Choosing a
// chip only changes the cards shown; choosing a card stores the choice.
class MultiviewSetup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(bool portrait READ portrait WRITE setPortrait NOTIFY changed)
    // Per layout of the count: {index, label, selected, rects}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit MultiviewSetup(QObject *parent = nullptr);

    int count() const { return _count; }
    void setCount(int count);
    bool portrait() const { return _portrait; }
    void setPortrait(bool portrait);
    QVariantList cards() const;
    // A card is shown selected only once a choice was made and the stored
    // count and index are this count's and this card's.
    bool selected(int index) const;

    // Stores the count, the layout index for the orientation and that the
    // setup was done; answers the count the sheet closes with.
    Q_INVOKABLE int choose(int index);
    // The count a sheet opened without one starts with.
    Q_INVOKABLE static int storedCount();
    Q_INVOKABLE static double glyphAspect(double width, double height, bool portrait);

signals:
    void changed();

private:
    int _count = 2;
    bool _portrait = false;
};

} // namespace zelvo
