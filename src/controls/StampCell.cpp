/*
 * A cell draws its card, then its art, through two caches: m_template holds the art for one device
 * ratio and m_tinted holds that art filled with one colour. Remaking the first drops the second.
 * Whether the cell is current is not stored but asked of the settings at each paint.
 */
#include "controls/StampCell.h"

#include "objects/ObjectPictures.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/smallviews/SelectableCard.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

constexpr double artSide = 24;
constexpr double cornerRadius = 8;

} // namespace

StampCell::StampCell(const StampArt &art, const QString &title, ToolSettings &settings, QWidget *parent)
    : QAbstractButton(parent), m_art(art), m_settings(settings)
{
    setFixedSize(34, 34);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(title);
    setAccessibleName(title);
    connect(&settings, &ToolSettings::stampChanged, this, qOverload<>(&QWidget::update));
    // A picture stamp shows once its picture is decoded.
    connect(&ObjectPictures::shared(), &ObjectPictures::arrived, this, qOverload<>(&QWidget::update));
}

bool StampCell::isCurrent() const
{
    return m_settings.stamp() == m_art;
}

const QImage &StampCell::templateFor(double ratio)
{
    if (m_template.isNull() || m_templateRatio != ratio) {
        // Drawn on a paint: a picture still being decoded is left out, and made again once it is in.
        const ObjectPictures::ScreenPaint screen;
        const ObjectPictures::Misses misses;
        const StampTemplateImage made = templateImage(m_art, int(std::lround(artSide * ratio)));
        m_template = made.image;
        m_template.setDevicePixelRatio(ratio);
        m_isTemplate = made.isTemplate;
        // Zero matches no real ratio, so while a picture is missing the next paint makes the art
        // again; once nothing is missing, the image is kept.
        m_templateRatio = misses.any() ? 0 : ratio;
        m_tinted = QImage();
    }
    return m_template;
}

void StampCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool current = isCurrent();
    paintSelectableCard(painter, QRectF(rect()), current, cornerRadius, palette());
    // This call also sets m_isTemplate, so it must come before the test below.
    const QImage &art = templateFor(painter.device()->devicePixelRatioF());
    const QRectF place((width() - artSide) / 2, (height() - artSide) / 2, artSide, artSide);
    if (!m_isTemplate) {
        painter.drawImage(place, art);
        return;
    }
    // A template is a mask: its coverage in the tint.
    const QColor tint = current ? Palette::accent.resolve(palette()) : primaryLabel(palette());
    // The tint changes when the cell becomes or stops being current and when the palette changes;
    // otherwise the filled copy is reused.
    if (m_tinted.isNull() || m_tint != tint.rgba()) {
        // Painting on this copy leaves m_template untouched, ready for another tint.
        m_tinted = art;
        QPainter fill(&m_tinted);
        fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter works in points, so the pixel size is divided by the ratio: 48 pixels at
        // ratio 2 are 24 points.
        fill.fillRect(QRectF(QPointF(0, 0), QSizeF(art.size()) / art.devicePixelRatio()), tint);
        m_tint = tint.rgba();
    }
    painter.drawImage(place, m_tinted);
}
