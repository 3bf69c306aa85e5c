#pragma once

#include "panels/AdjustCard.h"
#include "panels/EditorActions.h"

#include <QObject>
#include <QPointer>

class CanvasModel;
class EditorStatus;
class QWidget;
class ToolSettings;

// Keeps the adjust card over the bottom of `host` while the status is adjusting: a new card
// (its values empty) each time adjusting starts, the card gone when it ends.
class AdjustCardHolder : public QObject {
    Q_OBJECT

public:
    AdjustCardHolder(EditorStatus &status, CanvasModel &model, ToolSettings &settings,
                     EditorActions::AdjustAction adjust, QWidget *host);

    AdjustCard *card() const { return m_card; }

    static constexpr int margin = 16;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();

    EditorStatus &m_status;
    CanvasModel &m_model;
    ToolSettings &m_settings;
    EditorActions::AdjustAction m_adjust;
    QPointer<QWidget> m_host;
    QPointer<AdjustCard> m_card;
};
