#pragma once

#include "model/CanvasModel.h"
#include "panels/EditorActions.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class CoinButton;
class EditorStatus;
class FrameListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ToolSettings;

// The Frames tab: the frames with their thumbnails and durations (the shown one highlighted:
// the played frame during playback, else the active one), the active frame's duration and the
// loop count from two frames on, and the frame commands with the onion-skin switch. It keeps
// nothing of its own: every redraw reads the model, the status and the settings.
class FramesTab : public QWidget {
    Q_OBJECT

public:
    FramesTab(CanvasModel &model, EditorStatus &status, ToolSettings &settings, EditorActions actions,
              QWidget *parent = nullptr);

    // The "Plays" items: title and loop count.
    static QList<QPair<QString, int>> loopChoices(int loopCount);

    void selectFrame(int index);
    void useForAll();
    void toggleOnionSkin();

    // The frame whose row is highlighted.
    int shownFrame() const;

    QListView *list() const { return m_list; }
    QWidget *durationRow() const { return m_durationRow; }
    QLineEdit *durationField() const { return m_duration; }
    QPushButton *useForAllButton() const { return m_useForAll; }
    QWidget *playsRow() const { return m_playsRow; }
    QComboBox *playsPicker() const { return m_plays; }
    QLabel *hint() const { return m_hint; }
    CoinButton *playButton() const { return m_play; }
    CoinButton *newFrameButton() const { return m_newFrame; }
    CoinButton *duplicateFrameButton() const { return m_duplicateFrame; }
    CoinButton *earlierButton() const { return m_earlier; }
    CoinButton *laterButton() const { return m_later; }
    CoinButton *deleteFrameButton() const { return m_deleteFrame; }
    CoinButton *onionButton() const { return m_onion; }

    CanvasModel *model() const { return m_model; }
    EditorStatus &status() const { return m_status; }

private:
    void refresh();
    void scrollToActive();
    void commitDuration();

    QPointer<CanvasModel> m_model;
    EditorStatus &m_status;
    ToolSettings &m_settings;
    const EditorActions m_actions;

    QListView *m_list = nullptr;
    FrameListModel *m_rows = nullptr;
    QWidget *m_durationRow = nullptr;
    QLineEdit *m_duration = nullptr;
    QPushButton *m_useForAll = nullptr;
    QWidget *m_playsRow = nullptr;
    QComboBox *m_plays = nullptr;
    QLabel *m_hint = nullptr;
    CoinButton *m_play = nullptr;
    CoinButton *m_newFrame = nullptr;
    CoinButton *m_duplicateFrame = nullptr;
    CoinButton *m_earlier = nullptr;
    CoinButton *m_later = nullptr;
    CoinButton *m_deleteFrame = nullptr;
    CoinButton *m_onion = nullptr;
};
