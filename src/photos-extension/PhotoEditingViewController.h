#pragma once

#include "model/Adjustment.h"
#include "panels/EditorActions.h"
#include "platform/photoediting/PhotoEditingController.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class CanvasModel;
class CanvasScrollView;
class CanvasView;
class EditorStatus;
class MetadataStore;
class QAction;
class QMenu;
class QMouseEvent;
class QWidget;
class UndoManager;
class Workbench;

// The editor of a photo editing session: the editor window's canvas, scroll view and view
// tree on a model made from the photo it is handed, with its own status, an empty metadata
// store and an undo stack of its own, and no document behind it. Finishing renders the edited
// picture into the library's output on a worker. Main thread only, but for the completion of
// finishContentEditing.
class PhotoEditingViewController : public QObject, public PhotoEditingController {
    Q_OBJECT

public:
    static constexpr int viewWidth = 1100;
    static constexpr int viewHeight = 760;

    explicit PhotoEditingViewController(QObject *parent = nullptr);
    ~PhotoEditingViewController() override;

    // ---- The session's messages -----------------------------------------------------------
    QWidget *view() override;
    bool canUndo() const override;
    bool canRedo() const override;
    QString undoActionName() const override;
    QString redoActionName() const override;
    bool canHandleAdjustmentData(const PhotoAdjustmentData &data) const override;
    void startContentEditing(const PhotoEditingInput &input, const QImage &placeholder) override;
    void finishContentEditing(FinishCompletion completion) override;
    bool shouldShowCancelConfirmation() const override;
    void cancelContentEditing() override;
    void undoEdit() override;
    void redoEdit() override;
    void selectEverything() override;
    void invertSelection() override;
    void deselect() override;
    // Opens the adjust card on the kind whose raw value the sender's data() holds.
    void openFilter(const QAction *sender);

    // ---- What the editor is made of -------------------------------------------------------
    const std::optional<PhotoEditingInput> &input() const { return m_input; }
    CanvasModel *model() const { return m_model.get(); }
    CanvasView *canvasView() const;
    EditorStatus &status() const { return *m_status; }
    MetadataStore &metadata() const { return *m_metadata; }
    UndoManager &undo() const { return *m_undo; }
    bool edited() const { return m_edited; }
    Workbench *workbench() const;
    CanvasScrollView *scrollView() const;

    // Previews an adjustment (not final), or closes the card, applying it when given.
    void endAdjusting(const std::optional<Adjustment> &adjustment, bool final);
    // The canvas's right-click menu, made anew; the caller owns it.
    QMenu *contextMenu();
    // The closures the view tree calls.
    EditorActions makeActions();

private:
    void buildEditor(std::unique_ptr<CanvasModel> model);
    // Stops the canvas of the last start at once and lets its tree, and after it its model, go
    // a turn later.
    void retireEditor();
    void popUpContextMenu(const QMouseEvent &event);
    void fitAfterStart();
    // Deletes the retired models whose trees are gone.
    void dropRetiredModels();

    // The seven fields of a session.
    std::optional<PhotoEditingInput> m_input;
    std::unique_ptr<CanvasModel> m_model;
    QPointer<CanvasView> m_canvasView;
    const std::unique_ptr<EditorStatus> m_status;
    const std::unique_ptr<MetadataStore> m_metadata;
    const std::unique_ptr<UndoManager> m_undo;
    bool m_edited = false;

    // A tree let go by a later start and the model it reads, kept until the tree is gone.
    struct Retired {
        QPointer<Workbench> tree;
        std::unique_ptr<CanvasModel> model;
    };
    std::vector<Retired> m_retired;

    QPointer<QWidget> m_view;
    QPointer<Workbench> m_workbench;
    QPointer<CanvasScrollView> m_scrollView;
};
