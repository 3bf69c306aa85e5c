/*
 * Keeps a table from a class and selector name to a function that makes the panel. makePanel looks
 * the names up and runs the maker, and makeAs narrows the object to the wanted panel type. The
 * table is shared by the whole process and has no lock, so setMaker and the lookups belong on one
 * thread.
 */
#include "documents/PanelRegistry.h"

#include "documents/OpenPanel.h"
#include "documents/SavePanel.h"

#include <QHash>

#include <utility>

namespace {

using Key = std::pair<QString, QString>;

QHash<Key, PanelRegistry::Maker> &makers()
{
    static QHash<Key, PanelRegistry::Maker> table{
        {{QStringLiteral("NSSavePanel"), QStringLiteral("savePanel")}, [] { return new SavePanel; }},
        {{QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel")}, [] { return new OpenPanel; }},
    };
    return table;
}

template <typename Panel>
std::unique_ptr<Panel> makeAs(const QString &className, const QString &selector)
{
    std::unique_ptr<QObject> object = makePanel(className, selector);
    // Ownership moves over only after the cast succeeds; an object of another type stays with
    // `object` and is deleted on return.
    if (auto *panel = qobject_cast<Panel *>(object.get())) {
        object.release();
        return std::unique_ptr<Panel>(panel);
    }
    return nullptr;
}

} // namespace

PanelRegistry::Maker PanelRegistry::setMaker(const QString &className, const QString &selector, Maker maker)
{
    const Key key{className, selector};
    // take() gives an empty Maker for an unknown key, so passing the result back to setMaker
    // restores the earlier state, including "none".
    Maker previous = makers().take(key);
    if (maker)
        makers().insert(key, std::move(maker));
    return previous;
}

std::unique_ptr<QObject> makePanel(const QString &className, const QString &selector)
{
    const auto it = makers().constFind(Key{className, selector});
    if (it == makers().constEnd() || !*it)
        return nullptr;
    return std::unique_ptr<QObject>((*it)());
}

std::unique_ptr<SavePanel> makeSavePanel()
{
    return makeAs<SavePanel>(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"));
}

std::unique_ptr<OpenPanel> makeOpenPanel()
{
    return makeAs<OpenPanel>(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"));
}
