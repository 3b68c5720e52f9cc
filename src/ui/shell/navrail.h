#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Where the shell's sections sit in its side rail and bottom bar, and how
// wide the rail is and which labels it shows for the height it gets.
// Text sizes are measured with the text layout engine under a linear text
// scale (1.0 is the platform's size).
class NavRail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int wideWidth READ wideWidth CONSTANT)
    Q_PROPERTY(int minWidth READ minWidth CONSTANT)
    Q_PROPERTY(QList<int> railTabs READ railTabs CONSTANT)
    Q_PROPERTY(QList<int> barTabs READ barTabs CONSTANT)
public:
    enum LabelMode { NoLabels, SelectedLabel, AllLabels };
    Q_ENUM(LabelMode)

    // A window this wide or wider shows the rail.
    static constexpr int kWideWidth = 600;
    static constexpr int kMinWidth = 72;
    static constexpr double kLabelPixelSize = 12;

    using QObject::QObject;

    static int wideWidth() { return kWideWidth; }
    static int minWidth() { return kMinWidth; }
    // Rail destinations in order (Settings stands apart at the foot).
    static QList<int> railTabs() { return {0, 1, 2, 3, 4, 6}; }
    static QList<int> barTabs() { return {0, 1, 2, 3, 4}; }
    // The section's label and icon name by tab.
    Q_INVOKABLE static QString label(int tab);
    Q_INVOKABLE static QString icon(int tab);
    // The labels in the rail's order: its destinations, then Settings.
    Q_INVOKABLE static QStringList railLabels();
    // The tab's place in the bar; 0 for the tabs the bar lacks.
    Q_INVOKABLE static int barIndex(int tab);
    // The tab's place among the rail's destinations; -1 for Settings.
    Q_INVOKABLE static int railIndex(int tab);

    // Height of one line "Hg" at the label size.
    Q_INVOKABLE static qreal labelHeight(qreal textScale = 1.0);
    // All labels from 7h + 348 on, the selected one from h + 324 on.
    Q_INVOKABLE static int labelMode(qreal availableHeight, qreal labelHeight);
    // 72 without labels, else the widest label plus 16 (at least 72),
    // rounded up to a whole pixel.
    Q_INVOKABLE static int width(const QStringList &labels, const QFont &font, qreal textScale, int mode);
};

} // namespace zelvo
