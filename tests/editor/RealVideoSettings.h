#pragma once

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "viewer/MediaPlayback.h"

#include <optional>

// What the real-video editor tests change for their time: the real player, videos that wait
// paused and folders that include videos. take() keeps what was there and sets them;
// restore() puts it back.
class RealVideoSettings {
public:
    void take()
    {
        m_factory = VideoPlayback::setFactory(&MediaPlayback::make);
        ToolSettings &settings = *ToolSettings::shared();
        m_autoPlay = settings.autoPlayVideos();
        settings.setAutoPlayVideos(false);
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        m_includeVideos = defaults->value(QStringLiteral("LMIncludeVideos"));
        (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(true));
    }
    void restoreSettings()
    {
        ToolSettings::shared()->setAutoPlayVideos(m_autoPlay);
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        if (m_includeVideos)
            (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *m_includeVideos);
        else
            (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
    }
    // After the fixture's own tear-down, which may still play through the factory.
    void restoreFactory() { VideoPlayback::setFactory(std::move(m_factory)); }

private:
    VideoPlayback::Factory m_factory;
    bool m_autoPlay = true;
    std::optional<PlistValue> m_includeVideos;
};
