#pragma once

#include <QString>

class ToolSettings;

// A Boolean setting of the settings store, by its getter and its setter (which stores it
// under the setting's key).
struct BoolSetting {
    bool (ToolSettings::*get)() const;
    void (ToolSettings::*set)(bool);
};

// Flips the setting, then writes the value it now holds under `key` as a Boolean: the toggle
// commands of the editor window (start in viewer, keep objects, onion skin, strip on save,
// snapping).
void flipSettingAndSave(ToolSettings &settings, BoolSetting setting, const QString &key);

// Flips the setting through its setter, which stores it: the application's toggle commands
// and the editor's reverse-browsing and Full View at start.
void toggleSetting(ToolSettings &settings, BoolSetting setting);
