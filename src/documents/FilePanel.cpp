#include "documents/FilePanel.h"

#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include "platform/DefaultsStore.h"
#include "platform/windows/WindowGeometry.h"

#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace {

const QString widthKey = QStringLiteral("width");
const QString heightKey = QStringLiteral("height");
constexpr int largestSide = 100000;

// Fits the detail view's columns once, when the first folder is listed and the dialog shows
// (whichever comes later): size, type and date to what they hold, the name to the rest of the
// view and at least its own longest entry. The user's later widths are left alone.
class FitColumnsOnce : public QObject {
public:
    explicit FitColumnsOnce(QFileDialog *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        if (auto *model = dialog->findChild<QFileSystemModel *>())
            connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
                // The folder shown, not one the dialog listed on its way there (whose rows
                // would have the columns fitted before the shown folder's sizes are known).
                const QDir loaded(path), shown = m_dialog->directory();
                if (loaded.absolutePath() != shown.absolutePath() && loaded.canonicalPath() != shown.canonicalPath())
                    return;
                m_loaded = true;
                // After the view has laid out the rows the model just gave it.
                QMetaObject::invokeMethod(this, &FitColumnsOnce::fit, Qt::QueuedConnection);
            });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &FitColumnsOnce::fit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        auto *tree = m_dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (m_done || !m_loaded || !m_dialog->isVisible() || !tree || !tree->header())
            return;
        m_done = true;
        QHeaderView *header = tree->header();
        const int columns = header->count();
        int others = 0;
        for (int column = 1; column < columns; ++column)
            if (!header->isSectionHidden(column)) {
                tree->resizeColumnToContents(column);
                others += header->sectionSize(column);
            }
        const int name = static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0);
        header->resizeSection(0, std::max(name, tree->viewport()->width() - others));
    }

    QFileDialog *m_dialog;
    bool m_loaded = false;
    bool m_done = false;
};

} // namespace

FilePanel::FilePanel(QObject *parent)
    : QObject(parent)
{
}

FilePanel::~FilePanel()
{
    if (m_dialog)
        m_dialog->removeEventFilter(this);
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

void FilePanel::setRememberedSize(DefaultsStore *store, const QString &key, const QSize &firstSize)
{
    m_sizeStore = store;
    m_sizeKey = key;
    m_firstSize = firstSize;
}

std::optional<QSize> FilePanel::rememberedSize() const
{
    if (m_sizeKey.isEmpty())
        return std::nullopt;
    if (m_sizeStore)
        if (const std::optional<PlistDictionary> kept = m_sizeStore->dictionaryValue(m_sizeKey)) {
            // A side as stored, 0 when absent, of another type or out of bounds.
            auto side = [&kept](const QString &key) {
                const PlistValue *value = kept->find(key);
                const std::int64_t stored = value ? value->toInteger().value_or(0) : 0;
                return stored > 0 && stored <= largestSide ? int(stored) : 0;
            };
            const int width = side(widthKey);
            const int height = side(heightKey);
            if (width > 0 && height > 0)
                return QSize(width, height);
        }
    return m_firstSize;
}

bool FilePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Once shown, where the window system placed it (centred on its window, which may stand
    // partly off the screen), the dialog is moved inside the visible frame of its screen.
    // The type first: the filter also sees the events of the dialog's own destruction, when it
    // is no longer a QFileDialog and the guarded pointer must not be read as one.
    if (event->type() == QEvent::Show && watched == m_dialog) {
        QFileDialog *dialog = m_dialog;
        const QRect area = WindowGeometry::visibleFrame(dialog->screen());
        const QMargins margins = WindowGeometry::frameMargins(dialog);
        const QRect frame = dialog->frameGeometry();
        const QRect fitted = WindowGeometry::fittedInside(frame, area);
        if (fitted.size() != frame.size()) {
            m_openedSize = fitted.size().shrunkBy(margins);
            dialog->resize(m_openedSize);
        }
        if (fitted.topLeft() != frame.topLeft())
            dialog->move(fitted.topLeft());
    }
    return QObject::eventFilter(watched, event);
}

void FilePanel::keepDialogSize()
{
    if (!m_dialog || !m_sizeStore || m_sizeKey.isEmpty() || m_dialog->size() == m_openedSize)
        return;
    PlistDictionary kept;
    kept.insert(widthKey, PlistValue(m_dialog->width()));
    kept.insert(heightKey, PlistValue(m_dialog->height()));
    (void)m_sizeStore->setValue(m_sizeKey, PlistValue(kept));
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
    if (const std::optional<QSize> size = rememberedSize()) {
        const QScreen *screen = m_window ? m_window->screen() : WindowGeometry::mainScreen();
        m_openedSize = size->boundedTo(WindowGeometry::visibleFrame(screen).size());
        dialog->resize(m_openedSize);
        dialog->installEventFilter(this);
        // At the first size the browser's columns show whole; at a size the user chose, the
        // columns are as the user left them too.
        if (*size == m_firstSize)
            new FitColumnsOnce(dialog);
    }
    if (m_accessory) {
        // The non-native dialog lays itself out on a grid: one more row under the browser.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
            m_accessory->setParent(dialog);
            grid->addWidget(m_accessory, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
            m_accessory->show();
        }
    }
}
