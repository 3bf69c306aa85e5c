#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

// The formats the clipboard advertises, read once after each change of its content and kept
// until the next: menu validation asks on every key press, and on X11 each question would be a
// round trip to the program owning the clipboard. Nothing here reads the data itself. Main
// thread only.
class ClipboardFormats : public QObject {
    Q_OBJECT

public:
    static ClipboardFormats &shared();

    const QStringList &formats();
    // A picture: PNG, TIFF, another image type Qt reads, or Qt's own image.
    bool hasImage();
    bool hasText();

private:
    ClipboardFormats();
    std::optional<QStringList> m_formats;
};
