#pragma once

#include "export/SavePanelAccessory.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class ToolSettings;

// The options view under the save panel's file browser, 460 × 132: the type menu, the
// keep-transparency and strip-metadata switches, and the note. Tinted with the accent colour,
// which follows the application's light or dark palette.
class SavePanelOptions : public QWidget {
    Q_OBJECT

public:
    // `settings` is the settings store (the shared one when none).
    explicit SavePanelOptions(SavePanelAccessory *state, ToolSettings *settings = nullptr, QWidget *parent = nullptr);

    SavePanelAccessory *state() const { return m_state; }
    QComboBox *typeMenu() const { return m_types; }
    QCheckBox *keepTransparencySwitch() const { return m_keep; }
    QCheckBox *stripMetadataSwitch() const { return m_strip; }
    QLabel *noteLabel() const { return m_note; }

    // Makes every image document's save panel show these options, on `settings` (the shared
    // store when none): the application's start, and tests.
    static void install(ToolSettings *settings = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showState();
    void tint();

    QPointer<SavePanelAccessory> m_state;
    QPointer<ToolSettings> m_settings;
    QComboBox *m_types = nullptr;
    QCheckBox *m_keep = nullptr;
    QCheckBox *m_strip = nullptr;
    QLabel *m_note = nullptr;
    bool m_showing = false;
};
