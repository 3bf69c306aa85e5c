#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <optional>

// The decoded pictures of stamp and loupe objects. Their bytes come from outside, so a decoder
// helper decodes them, and a helper may be slow or stuck. Off the screen, a picture is decoded
// where it is asked for: an export, a save or a flatten draws every picture whole. A window's
// paint (inside a ScreenPaint on the main thread) never waits: a picture not decoded yet draws as
// nothing, its decode runs on a worker, and `arrived` tells the windows to paint again; a
// picture whose decode failed there is not tried again by later paints.
class ObjectPictures : public QObject {
    Q_OBJECT

public:
    static ObjectPictures &shared();

    // The decoded picture, shared by every object with equal bytes (see cachedPicture).
    std::optional<QImage> picture(const QByteArray &bytes);

    // Keeps `image` as the picture of `bytes`, which this process encoded from it (a loupe's
    // view), so that a paint need not wait for a helper to read back what was just made.
    void remember(const QByteArray &bytes, const QImage &image);

    // While one lives, the main thread paints for the screen.
    class ScreenPaint {
    public:
        ScreenPaint();
        ~ScreenPaint();
        ScreenPaint(const ScreenPaint &) = delete;
        ScreenPaint &operator=(const ScreenPaint &) = delete;
    };

    // Whether a picture was drawn as nothing on this thread since it was made: what was drawn
    // meanwhile is not the whole of it, and is not to be kept.
    class Misses {
    public:
        Misses();
        bool any() const;

    private:
        quint64 m_start;
    };

    // Decodes running for screen paints (tests).
    int decodesInFlight() const;

Q_SIGNALS:
    // A picture a paint went without is decoded now (or failed for good). Main thread.
    void arrived();

private:
    ObjectPictures() = default;
    void decodeLater(const QByteArray &bytes);
};
