#pragma once

#include "panels/EdgeReveal.h"

#include <QObject>

class EditorStatus;

// The side panel's two peeks, at the left and the right window edge of the host: at most one
// is open, and touching the other edge moves it there. The content knows its side
// (panelIsOnRight), so what it opens points towards the canvas.
class SideReveals : public QObject {
    Q_OBJECT

public:
    // The left strip is 8 points, the right one `rightStrip` (narrower in Full View).
    SideReveals(QWidget &host, EditorStatus &status, double rightStrip, EdgeReveal::ContentMaker content);

    EdgeReveal &left() const { return *m_left; }
    EdgeReveal &right() const { return *m_right; }

private:
    EdgeReveal::Binding binding(bool right);

    EditorStatus &m_status;
    EdgeReveal *m_left = nullptr;
    EdgeReveal *m_right = nullptr;
};
