#pragma once

// A video playback that plays nothing: it records every call that would drive a player, takes
// the speeds it is given, and answers the asset query and the frame grab from its script. The
// window's tests put it behind VideoPlayback's factory.

#include "viewer/VideoPlayback.h"

#include <QImage>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class ScriptedPlayback : public VideoPlayback {
public:
    ScriptedPlayback(const VideoSource &source, bool wantsPlay, bool muted);

    // "speed N", "step N", "muted true|false", "stop", "grab ASSET SECONDS", in order.
    QStringList calls;

    void becomeReady() { setReady(true); }
    void playAt(int speed) { setSpeedValue(speed); }
    void moveTo(double seconds) { setTime(seconds); }
    // What currentAsset() answers (the video's own URL unless told otherwise).
    std::optional<QUrl> asset;
    // The frame a grab hands back; none makes the grab fail.
    std::optional<QImage> frame;

    void step(int frames) override;
    void stop() override;
    std::optional<QUrl> currentAsset() const override;
    void grabFrame(const QUrl &asset, double seconds,
                   std::function<void(std::optional<QImage> image, double seconds)> completion) override;

protected:
    void applySpeed(int n) override;
    void applyMuted(bool muted) override;
};

// Puts ScriptedPlayback behind the factory while it lives and keeps every playback made.
class ScriptedPlaybacks {
public:
    // `ready`: each playback is ready (has its item) as soon as it is made.
    explicit ScriptedPlaybacks(bool ready = true);
    ~ScriptedPlaybacks();
    ScriptedPlaybacks(const ScriptedPlaybacks &) = delete;
    ScriptedPlaybacks &operator=(const ScriptedPlaybacks &) = delete;

    const std::vector<std::shared_ptr<ScriptedPlayback>> &made() const { return *m_made; }
    ScriptedPlayback &last() const { return *m_made->back(); }

private:
    std::shared_ptr<std::vector<std::shared_ptr<ScriptedPlayback>>> m_made;
    VideoPlayback::Factory m_previous;
};
