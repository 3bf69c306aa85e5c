#pragma once

#include "objects/StampArt.h"
#include "platform/Result.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QPainter;

// The user's own stamps: one binary property list per stamp ("<17-digit time>-<8 characters>
// .lmstamp") in a folder of the user's data folder, listed for menus and pickers.
class StampStore : public QObject {
    Q_OBJECT

public:
    struct Custom {
        QString file;  // full path
        StampArt art;
        bool operator==(const Custom &) const = default;
    };

    // The shared store on the default folder, made and loaded at first use (main thread).
    static StampStore &shared();
    // "$XDG_DATA_HOME/Kolvane/Stamps".
    static QString defaultFolder();

    // Loads the folder (the default one when empty). A missing or unreadable folder, and files
    // that do not decode, are skipped without error.
    explicit StampStore(const QString &folder = {}, QObject *parent = nullptr);

    const QList<Custom> &customs() const { return m_customs; }
    QString folder() const { return m_folder; }
    double lastName() const { return m_lastName; }

    // Adds a stamp; art equal to a stored one adds nothing. The folder is made here, owner-only
    // because picture stamps are copies of pictures. The time source is replaceable for tests.
    Result<void> add(const StampArt &art);
    // Deletes one of the store's files (a failed deletion is ignored) and drops the stamp from
    // the list. Refuses, touching nothing, a path outside the store's folder (after
    // QDir::cleanPath), the folder itself and a symbolic link.
    Result<void> remove(const QString &file);

    std::function<double()> microsecondsNow;

Q_SIGNALS:
    void customsChanged();

private:
    QString m_folder;
    QList<Custom> m_customs;
    double m_lastName = 0;
};

// Draws the art into `rect` on a painter in y-up coordinates: `box` (relative to a centre at the
// origin) moved to the rectangle's centre; a decodable picture stretched into it, otherwise the
// fitted outline filled black (a picture that does not decode is a black box).
bool drawStampArt(QPainter &painter, const StampArt &art, const QRectF &rect, const QRectF &box);

// The image of a stamp for menus and pickers: size × size with the art centred in a box of
// size − 2; `isTemplate` (tinted like a symbol) unless the art is a picture.
struct StampTemplateImage {
    QImage image;
    bool isTemplate = true;
};
StampTemplateImage templateImage(const StampArt &art, int size);
