/*
 * Replaces the save and open panels with ones that answer at once from a script. A guard registers
 * the maker, and each save panel made by it shares the script's answers and its list of runs.
 */
#include "documents/support/ScriptedPanels.h"

#include <gtest/gtest.h>

// The two names are copied, not moved, into setMaker() because the destructor needs them again.
PanelMakerGuard::PanelMakerGuard(QString className, QString selector, PanelRegistry::Maker maker)
    : m_className(std::move(className)), m_selector(std::move(selector)),
      m_previous(PanelRegistry::setMaker(m_className, m_selector, std::move(maker)))
{
}

PanelMakerGuard::~PanelMakerGuard()
{
    PanelRegistry::setMaker(m_className, m_selector, std::move(m_previous));
}

ScriptedSavePanels::ScriptedSavePanels()
    : m_guard(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), [this] {
          ++made;
          return new ScriptedSavePanel(this);
      })
{
}

ScriptedSavePanels &ScriptedSavePanels::answer(const QUrl &url)
{
    m_answers.append(url);
    return *this;
}

ScriptedSavePanels &ScriptedSavePanels::cancel()
{
    m_answers.append(std::nullopt);
    return *this;
}

ScriptedSavePanel::ScriptedSavePanel(ScriptedSavePanels *script)
    : m_script(script)
{
}

bool ScriptedSavePanel::run()
{
    // Runs before the state is recorded, so changes it makes to the panel show up in `runs`.
    if (m_script->duringRun)
        m_script->duringRun(this);
    m_script->runs.append(SavePanelRun{directory(), nameFieldStringValue(), allowedContentTypes(),
                                       accessoryView() != nullptr, window() != nullptr});
    if (m_script->m_answers.isEmpty()) {
        ADD_FAILURE() << "a save panel ran without a scripted answer";
        return false;
    }
    const std::optional<QUrl> answer = m_script->m_answers.takeFirst();
    // An empty entry is a scripted cancel, unlike an empty list, which fails the test above.
    if (!answer)
        return false;
    setURL(*answer);
    return true;
}

ScriptedOpenPanel::ScriptedOpenPanel(std::optional<QList<QUrl>> answer)
    : m_answer(std::move(answer))
{
}

bool ScriptedOpenPanel::run()
{
    if (!m_answer)
        return false;
    setURLs(*m_answer);
    return true;
}
