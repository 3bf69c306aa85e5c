/*
 * Carries a choice made in the save panel's options to those who need it: the view through change
 * signals, the panel as its allowed content type, the document as a flag, and the onChange
 * callback. Both setters store the value before they signal, so a slot that reads it back sees the
 * new one. The note is worked out from the stored type at each call and never cached.
 */
#include "export/SavePanelAccessory.h"

#include "documents/ImageDocument.h"
#include "documents/SavePanel.h"
#include "model/CanvasModel.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

// Only copies the start values: neither the panel nor onChange is told of the initial type here.
SavePanelAccessory::SavePanelAccessory(const SavePanelAccessoryStart &start, QObject *parent)
    : SavePanelAccessoryBase(parent), panel(start.panel), seeThrough(start.seeThrough), document(start.document),
      onChange(start.onChange), m_type(start.type), m_keepTransparency(start.keepTransparency)
{
}

void SavePanelAccessory::setType(const QString &type)
{
    // Compared before the assignment overwrites the old value; only the signal depends on the
    // result.
    const bool changed = type != m_type;
    m_type = type;
    if (changed)
        Q_EMIT typeChanged();
    typeDidChange();
}

void SavePanelAccessory::setKeepTransparency(bool keep)
{
    const bool changed = keep != m_keepTransparency;
    m_keepTransparency = keep;
    if (changed)
        Q_EMIT keepTransparencyChanged();
    if (document)
        document->keepTransparency = keep;
}

void SavePanelAccessory::typeDidChange()
{
    // The panel pointer turns null once the panel is destroyed, and calling an empty std::function
    // would throw.
    if (panel)
        panel->setAllowedContentTypes({contentTypeForIdentifier(m_type).identifier});
    if (onChange)
        onChange(m_type);
}

// Leaves the stored choice alone, so going from PNG to JPEG and back finds the switch as it was.
bool SavePanelAccessory::canKeepTransparency() const
{
    return m_type != PictureType::jpeg() && m_type != PictureType::bmp() && m_type != PictureType::layerPackage();
}

QString SavePanelAccessory::note() const
{
    if (m_type == PictureType::layerPackage())
        return QStringLiteral("Keeps every layer, frame and field editable.");
    if (document) {
        // A loss phrase wins over the remark about objects, so a picture with text shows only the
        // loss.
        if (const std::optional<QString> phrase = document->lossDescription(m_type))
            return QStringLiteral("This format will ") + *phrase + QStringLiteral(".");
        if (document->canvas()->hasObjects())
            return QStringLiteral("Text and shapes become part of the picture. A Kolvane package keeps them editable.");
    }
    // Only JPEG and BMP get past this test; a type without a remark gets a single space, so the
    // note is never empty.
    if (m_type != PictureType::jpeg() && m_type != PictureType::bmp())
        return m_type == PictureType::gif() ? QStringLiteral("GIF stores 256 colors, and pixels are either solid or see-through.")
                                            : QStringLiteral(" ");
    if (!seeThrough)
        return QStringLiteral("This format has no transparency: see-through areas become white.");
    return QStringLiteral("This picture has see-through areas, and ") + typeTitle(m_type) +
           QStringLiteral(" has no transparency: they become white. PNG keeps them.");
}
