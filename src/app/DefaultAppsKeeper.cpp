/*
 * Takes a snapshot of the default application for each type and later compares it with a second
 * reading, to give back what changed to the program in between. readBefore() must run before the
 * registration and restore() after it, as m_before is their only link. The desktop is reached
 * through replaceable functions; system() supplies those that run xdg-mime.
 */
#include "app/DefaultAppsKeeper.h"

#include "app/FileTypes.h"
#include "platform/DefaultsStore.h"
#include "platform/desktop/RunTool.h"

#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <vector>

// Leaves the store null: the caller sets it if the previous applications are to be remembered.
DefaultAppsKeeper::Desktop DefaultAppsKeeper::Desktop::system()
{
    Desktop desktop;
    desktop.defaults = [](const QStringList &types) {
        QList<std::optional<QString>> out;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (program.isEmpty()) {
            // Without the tool each type still gets its answer, none, so the list keeps the length
            // and order of the question.
            out.resize(types.size());
            return out;
        }
        std::vector<std::unique_ptr<QProcess>> queries;
        for (const QString &type : types) {
            auto query = std::make_unique<QProcess>();
            query->setStandardErrorFile(QProcess::nullDevice());
            query->setStandardInputFile(QProcess::nullDevice());
            query->start(program, {QStringLiteral("query"), QStringLiteral("default"), type});
            queries.push_back(std::move(query));
        }
        // Collected in starting order, whichever process ends first, so answer i belongs to type
        // i. A timeout, crash, error code or blank output counts as none.
        for (auto &query : queries) {
            const bool answered = query->waitForFinished(10000) && query->exitStatus() == QProcess::NormalExit
                                  && query->exitCode() == 0;
            const QString id = answered ? QString::fromUtf8(query->readAllStandardOutput()).trimmed() : QString();
            out.append(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        }
        return out;
    };
    desktop.setDefault = [](const QString &id, const QString &type) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        // An ID with a leading dash would be read by xdg-mime as an option.
        return !program.isEmpty() && !id.startsWith(QLatin1Char('-')) && runTool(program, {QStringLiteral("default"), id, type}) == 0;
    };
    return desktop;
}

DefaultAppsKeeper::DefaultAppsKeeper(Desktop desktop, QString me, QStringList types)
    : m_desktop(std::move(desktop)), m_me(std::move(me)), m_types(std::move(types))
{
}

void DefaultAppsKeeper::readBefore()
{
    m_before.clear();
    if (!m_desktop.defaults)
        return;
    const QList<std::optional<QString>> answers = m_desktop.defaults(m_types);
    for (qsizetype i = 0; i < m_types.size(); ++i)
        m_before.insert(m_types[i], i < answers.size() ? answers[i] : std::nullopt);
    if (!m_desktop.store)
        return;
    // What opened each type before the program: where File Types gives a type back. An entry
    // already there (a choice remembered earlier) stays.
    PlistDictionary previous = m_desktop.store->dictionaryValue(FileTypes::previousAppsKey).value_or(PlistDictionary());
    bool changed = false;
    for (const QString &type : m_types) {
        const std::optional<QString> app = m_before.value(type);
        if (!app || *app == m_me || previous.find(type))
            continue;
        previous.insert(type, *app);
        changed = true;
    }
    if (changed)
        (void)m_desktop.store->setValue(FileTypes::previousAppsKey, previous);
}

// Example: before, PNG had a.desktop, GIF none and BMP was ours; if all three are ours now, only
// PNG is given back. Without readBefore() each previous value is none and nothing is restored. The
// list holds only types whose setDefault() succeeded.
QStringList DefaultAppsKeeper::restore()
{
    QStringList restored;
    if (!m_desktop.defaults || !m_desktop.setDefault)
        return restored;
    const QList<std::optional<QString>> after = m_desktop.defaults(m_types);
    for (qsizetype i = 0; i < m_types.size() && i < after.size(); ++i) {
        const QString &type = m_types[i];
        const std::optional<QString> previous = m_before.value(type);
        // Only what the registration itself took: a type that had no application keeps ours,
        // and one that was ours before stays so.
        if (!previous || *previous == m_me || after[i] != m_me)
            continue;
        if (m_desktop.setDefault(*previous, type))
            restored.append(type);
    }
    return restored;
}
