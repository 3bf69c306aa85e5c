/*
 * Lets the user pick pictures from the photo library and hands each pick over as a temporary file
 * copy. reloadAlbums fills the list with rows that carry an album identifier, and showAlbum turns
 * a row's identifier into the assets the grid shows. Accepting, cancelling and closing all end in
 * done, which turns the grid's selection into results and emits them. The provider in a result
 * holds just a library pointer and an asset identifier and looks the photo up again on each
 * request, so the library must outlive it.
 */
#include "platform/photos/picker/PhotoPickerDialog.h"

#include "platform/Dispatch.h"
#include "platform/StandardFolders.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// Shared by the album counts and the grid's fetches, so the number beside an album counts the same
// kind of assets the grid then shows.
PhotoFetchOptions pickerOptions()
{
    PhotoFetchOptions options;
    options.includeImages = true;
    options.includeVideos = false;
    options.ignoreAccess = true;
    return options;
}

// The order here is the order of the rows; reloadAlbums leaves out the ones that hold no matching
// asset.
constexpr std::array<PhotoSmartSubtype, 8> pickerSmartAlbums{
    PhotoSmartSubtype::favorites, PhotoSmartSubtype::recentlyAdded, PhotoSmartSubtype::screenshots,
    PhotoSmartSubtype::selfies,   PhotoSmartSubtype::panoramas,     PhotoSmartSubtype::livePhotos,
    PhotoSmartSubtype::depthEffect, PhotoSmartSubtype::bursts,
};

// Appends at the end of the list, so call order is row order. The identifier sits in column 0
// under Qt::UserRole, where showAlbum reads it back.
void addAlbumRow(QTreeWidget *list, const QString &id, const QString &title, qsizetype count)
{
    auto *item = new QTreeWidgetItem(list, {title.isEmpty() ? QStringLiteral("Album") : title, QString::number(count)});
    item->setData(0, Qt::UserRole, id);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

// Flattens the tree: a folder gets no row of its own, but its albums do, at any depth. A folder
// with two albums therefore adds two top-level rows. Unlike smart albums, user albums are listed
// even with a count of 0.
void addUserAlbums(const PhotoLibrary &library, QTreeWidget *list, const QList<PhotoCollection> &collections)
{
    for (const PhotoCollection &collection : collections) {
        if (collection.kind == PhotoCollectionKind::folder)
            addUserAlbums(library, list, collection.children);
        else if (collection.kind == PhotoCollectionKind::album)
            addAlbumRow(list, collection.localIdentifier, collection.title,
                        library.countAssets(collection.localIdentifier, pickerOptions()));
    }
}

} // namespace

// PhotoItemProvider -----------------------------------------------------------------------

PhotoItemProvider::PhotoItemProvider(PhotoLibrary *library, QString assetId)
    : m_library(library), m_assetId(std::move(assetId))
{
}

// Gives one type, or an empty list when there is no library or the asset is gone. A currentVersion
// of 0 means the original is what gets handed over.
QStringList PhotoItemProvider::registeredTypeIdentifiers() const
{
    if (!m_library)
        return {};
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(m_assetId);
    if (!asset)
        return {};
    return {asset->currentVersion > 0 ? asset->currentType : asset->originalType};
}

// The requested type is ignored. The worker captures the library pointer and the identifier rather
// than this provider, so the provider may be destroyed before the worker runs.
void PhotoItemProvider::loadFileRepresentation(const QString &, std::function<void(Result<QString>)> completion) const
{
    PhotoLibrary *library = m_library;
    const QString assetId = m_assetId;
    Dispatch::async(Dispatch::Priority::userInitiated, [library, assetId, completion = std::move(completion)] {
        const std::optional<PhotoAsset> asset = library ? library->fetchAsset(assetId) : std::nullopt;
        if (!asset) {
            completion(fail(ErrorCode::fileReadNoSuchFile, QStringLiteral("The photo is no longer in the library.")));
            return;
        }
        Result<QString> current = library->currentPath(*asset);
        if (!current) {
            completion(fail(current.error()));
            return;
        }
        Result<QString> base = StandardFolders::temporaryFolder();
        if (!base) {
            completion(fail(base.error()));
            return;
        }
        // A local object, so every return below also removes the folder and whatever was written
        // into it.
        QTemporaryDir folder(*base + QStringLiteral("/pick-XXXXXX"));
        if (!folder.isValid()) {
            completion(fail(ErrorCode::fileWriteUnknown, QStringLiteral("The photo could not be handed over.")));
            return;
        }
        const QString type = asset->currentVersion > 0 ? asset->currentType : asset->originalType;
        // Only the last suffix is cut: "IMG.0001.heic" keeps "IMG.0001". An unedited photo gets
        // its own suffix back, while an edited one takes the extension of its current type, which
        // may differ from the original's.
        QString name = QFileInfo(asset->originalName).completeBaseName();
        const QString extension = asset->currentVersion > 0 ? fileExtensionForType(type) : QFileInfo(asset->originalName).suffix();
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        // Applied to the finished name, extension included, because the result becomes a path
        // component below.
        name = safePhotoFileName(name);
        if (name.isEmpty())
            name = QStringLiteral("Photo");
        const QString copy = folder.path() + QLatin1Char('/') + name;
        QFile source(*current);
        QFile target(copy);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            completion(fail(ErrorCode::fileReadUnknown, QStringLiteral("The photo could not be handed over.")));
            return;
        }
        bool copied = true;
        // Copies in pieces of at most 1 MiB, so a 2.5 MiB photo takes three reads and is never
        // held in memory whole. An empty read before the end counts as a failure, as does a short
        // write; an empty source skips the loop and yields an empty copy.
        while (copied && !source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
        }
        // Flushes what QFile still buffers, so the completion finds the full contents when it
        // opens the path.
        target.close();
        if (!copied) {
            completion(fail(ErrorCode::fileWriteUnknown, QStringLiteral("The photo could not be handed over.")));
            return;
        }
        completion(copy);
        // The folder and the copy go with `folder`.
    });
}

// PhotoPickerDialog -----------------------------------------------------------------------

PhotoPickerDialog::PhotoPickerDialog(PhotoLibrary &library, PhotoImageManager &images, QWidget *parent)
    : QDialog(parent), m_library(library)
{
    setObjectName(QStringLiteral("photoPicker"));
    setWindowTitle(QStringLiteral("Import from Photos"));
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_albums = new QTreeWidget(splitter);
    m_albums->setObjectName(QStringLiteral("photoAlbums"));
    m_albums->setColumnCount(2);
    m_albums->setHeaderHidden(true);
    m_albums->setRootIsDecorated(false);
    m_albums->header()->setStretchLastSection(false);
    m_albums->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_albums->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grid = new PhotoGridView(images, splitter);
    splitter->addWidget(m_albums);
    splitter->addWidget(m_grid);
    // Extra width goes to the grid; the album list keeps its size when the dialog grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 680});
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_import = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    m_import->setDefault(true);
    // Nothing is selected at first; selectionChanged below enables the button while the grid has a
    // selection.
    m_import->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_grid, &PhotoGridView::selectionChanged, this,
            [this] { m_import->setEnabled(!m_grid->selectedIndexes().isEmpty()); });
    connect(m_grid, &PhotoGridView::activated, this, [this](qsizetype) { accept(); });
    // The current item can be null, for instance when the list is emptied, and then the grid stays
    // as it is.
    connect(m_albums, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            showAlbum(m_albums->indexOfTopLevelItem(item));
    });
    resize(contentSize);
    // Comes last because it ends in showAlbum, which needs both the list and the grid.
    reloadAlbums();
}

PhotoPickerDialog::~PhotoPickerDialog() = default;

void PhotoPickerDialog::reloadAlbums()
{
    // Clearing and refilling would otherwise fire currentItemChanged and load the grid on the way;
    // the explicit showAlbum at the end loads it once.
    const QSignalBlocker blocker(m_albums);
    m_albums->clear();
    addAlbumRow(m_albums, QStringLiteral("all"), QStringLiteral("All Photos"),
                m_library.fetchAssets(pickerOptions()).count());
    for (const PhotoSmartSubtype subtype : pickerSmartAlbums) {
        const PhotoCollection smart = m_library.smartAlbum(subtype);
        const qsizetype count = m_library.countAssets(smart.localIdentifier, pickerOptions());
        if (count > 0)
            addAlbumRow(m_albums, smart.localIdentifier, smart.title, count);
    }
    addUserAlbums(m_library, m_albums, m_library.topLevelUserCollections());
    // Row 0 is "All Photos", added first, so a reload drops the earlier choice of album and
    // returns to it.
    m_albums->setCurrentItem(m_albums->topLevelItem(0));
    showAlbum(0);
}

// Reached from the list's signal and from direct calls. A row out of range changes nothing.
void PhotoPickerDialog::showAlbum(int row)
{
    QTreeWidgetItem *item = m_albums->topLevelItem(row);
    if (!item)
        return;
    // After a direct call the list has to follow; blocking its signals keeps this from calling
    // showAlbum a second time.
    if (m_albums->currentItem() != item) {
        const QSignalBlocker blocker(m_albums);
        m_albums->setCurrentItem(item);
    }
    // "all" is the marker set by reloadAlbums, not an album identifier, so it selects the fetch
    // that takes no album.
    const QString id = item->data(0, Qt::UserRole).toString();
    m_grid->setAssets(id == QLatin1String("all") ? m_library.fetchAssets(pickerOptions())
                                                 : m_library.fetchAssets(id, pickerOptions()));
}

// QDialog's accept and reject both come here, and closing the window goes through reject. The
// selection is read first, then the dialog is hidden, then the picks go out. Nothing resets
// m_reported, so one dialog object reports once in its lifetime.
void PhotoPickerDialog::done(int result)
{
    QList<PhotoPickResult> picks;
    if (result == QDialog::Accepted)
        for (const QString &id : m_grid->selectedIdentifiers())
            picks.append(PhotoPickResult{id, PhotoItemProvider(&m_library, id)});
    QDialog::done(result);
    if (!std::exchange(m_reported, true))
        Q_EMIT finishedPicking(picks);
}
