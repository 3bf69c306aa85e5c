/*
 * Builds the menu from the photo's library record as it stands now, but gives the commands only
 * the asset id, so a later choice does not act on an old record. Reverting runs away from the main
 * thread and returns to it only to show an error.
 */
#include "viewer/photos/PhotoCellMenu.h"

#include "documents/Prompter.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoLibrary.h"
#include "viewer/photos/PhotoEditingLauncher.h"

#include <QMenu>
#include <QPointer>

namespace PhotoCellMenu {

QMenu *build(const QString &assetId, QWidget *window)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("photoCellMenu"));
    const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(assetId);
    QAction *revert = menu->addAction(QStringLiteral("Revert to Original"));
    revert->setObjectName(QStringLiteral("revertToOriginal"));
    // An id the library does not find gives no asset, which leaves both commands visible but
    // disabled.
    revert->setEnabled(asset && asset->currentVersion > 0);
    QObject::connect(revert, &QAction::triggered, menu, [assetId, guarded = QPointer<QWidget>(window)] {
        revertToOriginal(assetId, guarded);
    });
    QAction *edit = menu->addAction(QStringLiteral("Edit in Kolvane Photos"));
    edit->setObjectName(QStringLiteral("editInKolvanePhotos"));
    edit->setEnabled(asset && PhotoLibrary::shared().canEditContent(*asset));
    QObject::connect(edit, &QAction::triggered, menu, [assetId, guarded = QPointer<QWidget>(window)] {
        PhotoEditingLauncher::edit(PhotoRef{assetId, QStringLiteral("all")}, guarded);
    });
    return menu;
}

void revertToOriginal(const QString &assetId, QWidget *window)
{
    // The QPointer turns null if the window is destroyed while the worker runs, so the alert never
    // gets a dangling pointer.
    Dispatch::async(Dispatch::Priority::userInitiated, [assetId, window = QPointer<QWidget>(window)] {
        // Fetched only for the name in the alert; without an asset the name is empty and the
        // revert is still tried.
        const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(assetId);
        Result<void> reverted = PhotoLibrary::shared().revertToOriginal(assetId);
        if (reverted)
            return;
        Dispatch::toMain([error = reverted.error(), name = asset ? asset->originalName : QString(), window] {
            presentError(error, name, ErrorContext::saving, window);
        });
    });
}

} // namespace PhotoCellMenu
