#include "documents/FilePanel.h"

#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include <QFileDialog>
#include <QGridLayout>

FilePanel::FilePanel(QObject *parent)
    : QObject(parent)
{
}

FilePanel::~FilePanel()
{
    delete m_accessory.data();
    delete m_dialog.data();
}

void FilePanel::setAllowedContentTypes(const QStringList &identifiers)
{
    m_allowedTypes = identifiers;
    Q_EMIT allowedContentTypesChanged();
}

void FilePanel::setAccessoryView(QWidget *view)
{
    if (view == m_accessory)
        return;
    delete m_accessory.data();
    m_accessory = view;
}

QString FilePanel::nameFilter(const QString &identifier)
{
    const std::optional<ContentType> type = ContentType::fromIdentifier(identifier);
    if (!type)
        return QStringLiteral("All files (*)");
    // A type of its own has its extensions; a kind of types ("public.image") those of every type
    // of the table that conforms to it.
    QStringList extensions = type->extensions;
    if (extensions.isEmpty())
        for (const ContentType &member : ContentType::all())
            if (member.identifier != identifier && member.conformsTo(identifier))
                extensions << member.extensions;
    if (extensions.isEmpty())
        return QStringLiteral("All files (*)");
    // The dialog gives a typed name the first pattern's extension when its filter is chosen, so
    // the extension the type is saved with leads ("jpg" before "jpeg").
    if (const qsizetype own = extensions.indexOf(fileExtensionForType(identifier)); own > 0)
        extensions.move(own, 0);
    QStringList patterns;
    for (const QString &extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
        patterns << QStringLiteral("*.") + extension.toUpper();
    }
    QString description = type->description;
    if (!description.isEmpty())
        description[0] = description[0].toUpper();
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList FilePanel::nameFilters() const
{
    QStringList filters;
    for (const QString &identifier : m_allowedTypes)
        filters << nameFilter(identifier);
    return filters;
}

void FilePanel::makeDialog(QFileDialog *dialog)
{
    delete m_dialog.data();
    m_dialog = dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!m_directory.isEmpty())
        dialog->setDirectory(m_directory);
    if (const QStringList filters = nameFilters(); !filters.isEmpty())
        dialog->setNameFilters(filters);
    if (m_accessory) {
        // The non-native dialog lays itself out on a grid: one more row under the browser.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
            m_accessory->setParent(dialog);
            grid->addWidget(m_accessory, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
            m_accessory->show();
        }
    }
}
