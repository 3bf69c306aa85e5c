#pragma once

#include "documents/Prompter.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers alerts from a script while it lives (installed in its constructor, the previous
// prompter put back in its destructor). Records every alert; an alert with no answer left, or
// answers never asked for, fail the test.
class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // The next alert's answer: the button at `index` (none dismisses the alert), with the
    // check box ticked or not.
    ScriptedPrompter &answer(std::optional<int> index, bool checked = false);
    // The next alert is dismissed without a button.
    ScriptedPrompter &dismiss(bool checked = false);
    // The next alert's answer by button title (fails when the alert has no such button).
    ScriptedPrompter &choose(const QString &title, bool checked = false);

    AlertAnswer run(const Alert &alert) override;

    const QList<Alert> &alerts() const { return m_alerts; }
    QStringList messages() const;
    int unusedAnswers() const { return int(m_script.size()); }

    // Runs while an alert is up, before it is answered.
    std::function<void(const Alert &)> duringAlert;

private:
    struct Step {
        std::optional<int> index;
        std::optional<QString> title;
        bool checked = false;
    };
    QList<Step> m_script;
    QList<Alert> m_alerts;
    Prompter *m_previous = nullptr;
};
