#pragma once

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class StampCell;
class StampStore;
class ToolSettings;

// The stamp popover: the 36 preset stamps, the user's own ("My Stamps", right-click removes
// one), and buttons that ask the window to make a stamp from the selection or a file. Picking
// a stamp makes it current and closes the popover; the tool stays. It follows the store while
// it is open, so a stamp saved or removed shows at once.
class StampPicker : public QWidget {
    Q_OBJECT

public:
    StampPicker(ToolSettings &settings, StampStore &store, std::function<void()> onPick, QWidget *parent = nullptr);

    QList<StampCell *> presetCells() const { return m_presets; }
    QList<StampCell *> customCells() const { return m_customs; }
    // The scroll area of My Stamps, none while there are none; the hint in its place.
    QScrollArea *customArea() const;
    // Its scroll indicator, over the grid's right edge.
    QScrollBar *indicator() const;
    QLabel *hint() const { return m_hint; }
    QPushButton *saveShapeButton() const { return m_saveShape; }
    QPushButton *savePictureButton() const { return m_savePicture; }
    QPushButton *importButton() const { return m_import; }

    // The height of My Stamps' scroll area for a count of stamps: 38 a row of 8, at most 116.
    static int customAreaHeight(qsizetype count);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildCustoms();
    void pick(StampCell *cell);

    ToolSettings &m_settings;
    StampStore &m_store;
    std::function<void()> m_onPick;
    QList<StampCell *> m_presets;
    QList<StampCell *> m_customs;
    QScrollArea *m_area;
    QScrollBar *m_indicator;
    QWidget *m_customGrid;
    QGridLayout *m_customLayout;
    QLabel *m_hint;
    QPushButton *m_saveShape;
    QPushButton *m_savePicture;
    QPushButton *m_import;
};
