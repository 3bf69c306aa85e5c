#pragma once

#include "canvas/CanvasScrollView.h"
#include "panels/EditorActions.h"

#include <QPointer>
#include <QWidget>

class CanvasModel;
class EditorStatus;
class MetadataStore;
class ToolSettings;
class ViewerPill;
class WelcomeCard;

// The root of an editor window's content: the canvas scroll view with the panels and bars
// around it, on the window colour. Its panels read the settings, the model, the status and the
// metadata, and reach the window through its EditorActions. For now its body is the canvas
// scroll view, with the welcome card (while the window welcomes in viewer mode) and the viewer
// pill over it. Made anew whenever the window's canvas model is replaced.
class Workbench : public QWidget {
    Q_OBJECT

public:
    // Takes the scroll view (which holds the canvas view) into the tree.
    Workbench(ToolSettings &settings, CanvasModel &model, EditorStatus &status, MetadataStore &metadata,
              CanvasScrollView *scrollView, EditorActions actions, QWidget *parent = nullptr);

    ToolSettings &settings() const { return m_settings; }
    CanvasModel &model() const { return m_model; }
    EditorStatus &status() const { return m_status; }
    MetadataStore &metadata() const { return m_metadata; }
    CanvasScrollView *scrollView() const { return m_scrollView; }
    const EditorActions &actions() const { return m_actions; }
    // The welcome card while it shows, and the pill.
    WelcomeCard *welcomeCard() const;
    ViewerPill *viewerPill() const { return m_pill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncWelcome();

    ToolSettings &m_settings;
    CanvasModel &m_model;
    EditorStatus &m_status;
    MetadataStore &m_metadata;
    QPointer<CanvasScrollView> m_scrollView;
    const EditorActions m_actions;
    QPointer<WelcomeCard> m_welcome;
    ViewerPill *m_pill = nullptr;
};
