#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace zelvo {

class SettingsStore;

// What a list page redraws on: the open catalogue and its status, the adult
// lock, and the current settings store, followed anew when the application
// state changes accounts.
class CatalogFollow : public QObject {
public:
    CatalogFollow(QObject *owner, std::function<SettingsStore *()> settings, std::function<void()> changed);

private:
    void follow();

    std::function<SettingsStore *()> _settings;
    std::function<void()> _changed;
    QPointer<SettingsStore> _followed;
};

} // namespace zelvo
