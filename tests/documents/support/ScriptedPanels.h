#pragma once

#include "documents/OpenPanel.h"
#include "documents/PanelRegistry.h"
#include "documents/SavePanel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Puts a maker in place for a class and selector name while it lives.
class PanelMakerGuard {
public:
    PanelMakerGuard(QString className, QString selector, PanelRegistry::Maker maker);
    ~PanelMakerGuard();

private:
    QString m_className;
    QString m_selector;
    PanelRegistry::Maker m_previous;
};

// What a scripted save panel had been told when it ran.
struct SavePanelRun {
    QString directory;
    QString name;
    QStringList allowedTypes;
    bool hadAccessory = false;
    bool hadWindow = false;
};

// Save panels that answer from a script: a file name in a folder (or a full URL), or a cancel.
// Each panel made takes the next answer when it runs; `duringRun` may change the panel first
// (choosing a type in the options view, say).
class ScriptedSavePanels {
public:
    ScriptedSavePanels();

    ScriptedSavePanels &answer(const QUrl &url);
    ScriptedSavePanels &cancel();

    QList<SavePanelRun> runs;
    int made = 0;
    std::function<void(SavePanel *)> duringRun;

private:
    friend class ScriptedSavePanel;
    QList<std::optional<QUrl>> m_answers;
    PanelMakerGuard m_guard;
};

class ScriptedSavePanel : public SavePanel {
    Q_OBJECT
public:
    explicit ScriptedSavePanel(ScriptedSavePanels *script);
    bool run() override;

private:
    ScriptedSavePanels *m_script;
};

// Open panels that answer with a list of files, or a cancel.
class ScriptedOpenPanel : public OpenPanel {
    Q_OBJECT
public:
    explicit ScriptedOpenPanel(std::optional<QList<QUrl>> answer);
    bool run() override;

private:
    std::optional<QList<QUrl>> m_answer;
};
