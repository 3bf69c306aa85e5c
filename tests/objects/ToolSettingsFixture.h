#pragma once

// A settings domain in a fresh folder of the test sandbox, never the user's, with the
// rewrites of its file counted as the kernel sees them.

#include "platform/DefaultsStore.h"
#include "platform/PlistValue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ToolSettings;

class SettingsDomain {
public:
    SettingsDomain();
    ~SettingsDomain();
    SettingsDomain(const SettingsDomain &) = delete;
    SettingsDomain &operator=(const SettingsDomain &) = delete;

    static QString domain() { return QStringLiteral("com.lowmarsh.kolvane.test"); }
    QString folder() const { return m_folder; }

    // Values stored before the settings are made (written through a store of their own).
    void seed(const QString &key, const PlistValue &value);

    // Opens the domain as a launch would: a new store, then settings on it. Earlier settings
    // and stores of this domain are dropped first. `opened` sees the store before the settings
    // read it.
    ToolSettings &launch(const std::function<void(DefaultsStore &)> &opened = {});

    // How many times the domain's file was replaced since the last call (each write of the
    // store replaces the whole file), after the event-loop turn of the store's pending write.
    int fileWrites();

    // The value in the file on disk once the pending write is done, read by a store of its own.
    std::optional<PlistValue> onDisk(const QString &key) const;
    QStringList keysOnDisk() const;

private:
    void writePending() const;

    QString m_folder;
    int m_watch = -1;
    std::unique_ptr<ToolSettings> m_settings;
    std::unique_ptr<DefaultsStore> m_store;
};

// Counts the emissions of one signal of a QObject.
template <typename Object, typename Signal>
std::shared_ptr<int> countSignal(Object *object, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(object, signal, object, [count] { ++*count; });
    return count;
}
