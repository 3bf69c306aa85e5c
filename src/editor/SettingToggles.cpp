#include "editor/SettingToggles.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

void toggleSetting(ToolSettings &settings, BoolSetting setting)
{
    (settings.*setting.set)(!(settings.*setting.get)());
}

void flipSettingAndSave(ToolSettings &settings, BoolSetting setting, const QString &key)
{
    toggleSetting(settings, setting);
    // The setter has stored it already under its own key; the store writes the file once a
    // turn however often a key is assigned.
    (void)settings.defaults()->setValue(key, PlistValue((settings.*setting.get)()));
}
