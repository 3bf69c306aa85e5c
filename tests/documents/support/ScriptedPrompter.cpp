/*
 * Stands in for the user in tests: queued steps are taken from the front, one per alert, and
 * turned into the answer at once. A wrong script is reported as a non-fatal googletest failure, so
 * the code under test still gets an answer and runs on.
 */
#include "documents/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

ScriptedPrompter::ScriptedPrompter()
    : m_previous(Prompter::install(this))
{
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::install(m_previous);
    EXPECT_TRUE(m_script.isEmpty()) << m_script.size() << " scripted answers were never asked for";
}

ScriptedPrompter &ScriptedPrompter::answer(std::optional<int> index, bool checked)
{
    m_script.append(Step{index, std::nullopt, checked});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::dismiss(bool checked)
{
    m_script.append(Step{std::nullopt, std::nullopt, checked});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::choose(const QString &title, bool checked)
{
    m_script.append(Step{std::nullopt, title, checked});
    return *this;
}

AlertAnswer ScriptedPrompter::run(const Alert &alert)
{
    m_alerts.append(alert);
    // The script is looked at only after this callback has returned, so the callback may still
    // queue the answer for the alert that is up.
    if (duringAlert)
        duringAlert(alert);
    if (m_script.isEmpty()) {
        ADD_FAILURE() << "unexpected alert: " << alert.message.toStdString();
        return {};
    }
    const Step step = m_script.takeFirst();
    AlertAnswer answer;
    answer.checked = step.checked;
    if (step.title) {
        // A title the alert lacks gives -1 here, and the answer keeps its default button.
        const qsizetype index = alert.buttons.indexOf(*step.title);
        if (index < 0)
            ADD_FAILURE() << "the alert \"" << alert.message.toStdString() << "\" has no button "
                          << step.title->toStdString();
        else
            answer.button = int(index);
    } else {
        answer.button = step.index;
    }
    return answer;
}

QStringList ScriptedPrompter::messages() const
{
    QStringList list;
    for (const Alert &alert : m_alerts)
        list << alert.message;
    return list;
}
