/*
 * Builds the whole screen once, in the constructor, from the access state it is given. That state
 * is not stored, so a change of access needs a new screen. Texts and buttons are fixed from then
 * on, while the symbol and the message colour are set by refreshColours, which runs at the end of
 * construction and again at palette changes. Clicks leave the screen at once: to the model's
 * access request or the library's folder, or to the shared importer.
 */
#include "viewer/photos/PhotosPermissionScreen.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/windows/FileReveal.h"
#include "viewer/photos/PhotosImporter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The symbol's box is 8 points larger than this: 40 + 8 = 48 a side.
constexpr int symbolPoints = 40;

QPixmap symbolPixmap(const QString &name, int side, const QColor &colour, qreal ratio)
{
    // The pixmap holds device pixels while the painter works in points: a side of 48 at ratio 2
    // gives 96 × 96 pixels, still painted as 48 × 48.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so without this fill stray pixels could show around
    // the symbol.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, QRectF(0, 0, side, side), colour);
    return pixmap;
}

} // namespace

QString PhotosPermissionScreen::title(PhotosBrowserModel::Access access)
{
    // Any state other than denied gets the asking text; message() and the constructor divide the
    // states the same way, so title, message and button agree.
    return access == PhotosBrowserModel::Access::denied ? QStringLiteral("Kolvane may not use your Photos library")
                                                        : QStringLiteral("See your Photos library in Kolvane");
}

QString PhotosPermissionScreen::message(PhotosBrowserModel::Access access)
{
    if (access == PhotosBrowserModel::Access::denied)
        return QStringLiteral("Check the permissions of its folder, “Kolvane Library.photoslibrary” in your Pictures "
                              "folder, then open this window again. Import from Photos… still works when the folder can "
                              "be read: Kolvane only gets the photos you pick.");
    return QStringLiteral("Browse your albums, open a photo, flip through the album with the arrow keys or the wheel, "
                          "and save your changes back into the same photo. Kolvane asks once before it keeps your "
                          "library in your Pictures folder.");
}

PhotosPermissionScreen::PhotosPermissionScreen(PhotosBrowserModel::Access access, PhotosBrowserModel &model,
                                               QWidget *parent)
    : QWidget(parent)
{
    const bool denied = access == PhotosBrowserModel::Access::denied;
    setObjectName(denied ? QStringLiteral("photosDeniedScreen") : QStringLiteral("photosUnknownScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    // This stretch and the equal one below the column share the spare height, which keeps the
    // column in the middle.
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    outer->addLayout(column);
    outer->addStretch(1);

    m_symbol = new QLabel;
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_title = new QLabel(title(access));
    m_title->setObjectName(QStringLiteral("permissionTitle"));
    m_title->setFont(uiFont(17, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    m_message = new QLabel(message(access));
    m_message->setObjectName(QStringLiteral("permissionMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    // The font must be set before the width and height are worked out, since both are measured
    // with it. A text 300 wide gets a width of 302; one 1000 wide gets 440 and wraps.
    m_message->setFont(uiFont(13));
    // Wrapped at most 440 wide, as tall as its lines need there.
    m_message->setFixedWidth(std::min(440, QFontMetrics(m_message->font()).horizontalAdvance(m_message->text()) + 2));
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->width()));
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_first = new QPushButton(denied ? QStringLiteral("Show Library Folder") : QStringLiteral("Allow Access…"));
    m_first->setObjectName(QStringLiteral("permissionDefault"));
    m_first->setDefault(true);
    m_import = new QPushButton(QStringLiteral("Import from Photos…"));
    m_import->setObjectName(QStringLiteral("permissionImport"));
    for (QPushButton *button : {m_first, m_import}) {
        // Clicking or tabbing never moves the keyboard focus to these buttons.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);

    // The folder's path is looked up at the click, not now. In the other case the model is the
    // receiver, so the connection ends with whichever of the button and the model goes first.
    if (denied)
        connect(m_first, &QPushButton::clicked, this,
                [] { FileReveal::reveal(QUrl::fromLocalFile(PhotoLibrary::shared().root())); });
    else
        connect(m_first, &QPushButton::clicked, &model, &PhotosBrowserModel::requestAccess);
    connect(m_import, &QPushButton::clicked, this, [] { PhotosImporter::shared().show(); });
    // Comes last because it uses both labels; until it runs the symbol label is empty.
    refreshColours();
}

void PhotosPermissionScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Refreshing changes the message label's palette, not this widget's own, so it does not bring
    // another palette change back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshColours();
}

void PhotosPermissionScreen::refreshColours()
{
    // The colour is painted into the pixmap, so a new accent needs a new pixmap, made at the pixel
    // ratio the screen has now.
    m_symbol->setPixmap(symbolPixmap(QStringLiteral("photo.on.rectangle.angled"), symbolPoints + 8,
                                     Palette::accent.resolve(QGuiApplication::palette()), devicePixelRatioF()));
    // Starts from the label's own palette so that only the text colour changes.
    QPalette text = m_message->palette();
    text.setColor(QPalette::WindowText, secondaryLabel(QGuiApplication::palette()));
    m_message->setPalette(text);
}
