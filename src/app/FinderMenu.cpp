/*
 * Turns the services named in a declaration into on and off entries of a shared preference table,
 * and reads them back. Keys come from statusKey(), so the writers and isEnabled() must be given
 * the same title and message to meet. The writers load the whole table, change this program's keys
 * and store it again, which carries other entries through. The refresh comes after the write,
 * since the menu files have to follow the stored table.
 */
#include "app/FinderMenu.h"

#include "app/ServiceRegistration.h"
#include "platform/DefaultsStore.h"

namespace {

const QString &domain()
{
    static const QString name = QStringLiteral("pbs");
    return name;
}

const QString &statusName()
{
    static const QString name = QStringLiteral("NSServicesStatus");
    return name;
}

const QString contextKey = QStringLiteral("enabled_context_menu");
const QString servicesKey = QStringLiteral("enabled_services_menu");

PlistDictionary read(const DefaultsStore &store)
{
    return store.dictionaryValue(statusName()).value_or(PlistDictionary());
}

// An empty table removes the value altogether instead of storing an empty dictionary, so dropping
// the last entry leaves nothing behind.
void write(DefaultsStore &store, const PlistDictionary &table)
{
    if (table.isEmpty())
        (void)store.remove(statusName());
    else
        (void)store.setValue(statusName(), table);
    (void)store.flush();
}

// The choice is written twice, as two flat flags and again under presentation_modes.
// isSwitchedOff() reads back just the flat pair, so both forms must be kept in step here.
PlistDictionary entry(bool on)
{
    PlistDictionary modes;
    modes.insert(QStringLiteral("ContextMenu"), on);
    modes.insert(QStringLiteral("ServicesMenu"), on);
    modes.insert(QStringLiteral("TouchBar"), false);
    PlistDictionary out;
    out.insert(contextKey, on);
    out.insert(servicesKey, on);
    out.insert(QStringLiteral("presentation_modes"), modes);
    return out;
}

// A missing entry, a value that is no dictionary or a missing flag counts as not switched off. So
// does one flag false with the other true.
bool isSwitchedOff(const PlistValue *value)
{
    const PlistDictionary *dictionary = value ? value->toDictionary() : nullptr;
    if (!dictionary)
        return false;
    const PlistValue *context = dictionary->find(contextKey);
    const PlistValue *menu = dictionary->find(servicesKey);
    return context && menu && context->toBoolean() == false && menu->toBoolean() == false;
}

void scheduleRefresh(const FinderMenu::Setup &setup)
{
    if (setup.refresh)
        setup.refresh();
    else
        ServiceRegistration::schedule();
}

} // namespace

namespace FinderMenu {

QList<Service> services(const PlistValue &declaration)
{
    QList<Service> out;
    const PlistValue::Array *list = declaration.toArray();
    if (!list)
        return out;
    for (const PlistValue &item : *list) {
        const PlistDictionary *entry = item.toDictionary();
        if (!entry)
            continue;
        const PlistValue *menuItem = entry->find(QStringLiteral("NSMenuItem"));
        const PlistValue *message = entry->find(QStringLiteral("NSMessage"));
        const PlistDictionary *titles = menuItem ? menuItem->toDictionary() : nullptr;
        if (!titles || !message || !message->isString())
            continue;
        // One title that is not a text drops the whole service, even when "default" is a text.
        // Together with the check on the message this makes both dereferences below valid.
        bool allTexts = true;
        for (const QString &key : titles->keys())
            allTexts = allTexts && titles->find(key)->isString();
        const PlistValue *title = titles->find(QStringLiteral("default"));
        if (!allTexts || !title)
            continue;
        out.append(Service{*title->toString(), *message->toString()});
    }
    return out;
}

QString statusKey(const QString &title, const QString &message)
{
    return bundleIdentifier + QStringLiteral(" - ") + title + QStringLiteral(" - ") + message;
}

bool isEnabled(const Service &service, const PlistDictionary &table)
{
    return !isSwitchedOff(table.find(statusKey(service.title, service.message)));
}

PlistDictionary table(const QString &folder)
{
    return read(DefaultsStore(domain(), folder));
}

void setEnabled(bool on, const Setup &setup)
{
    DefaultsStore store(domain(), setup.folder);
    PlistDictionary status = read(store);
    for (const Service &service : services(setup.declaration))
        status.insert(statusKey(service.title, service.message), entry(on));
    write(store, status);
    scheduleRefresh(setup);
}

void installDefaults(const Setup &setup)
{
    DefaultsStore store(domain(), setup.folder);
    PlistDictionary status = read(store);
    const QList<Service> all = services(setup.declaration);
    // For example, with A switched off and B without an entry, B gets a switched-off one. On the
    // next launch B has its key, nothing is added, and the function returns without a write or a
    // refresh.
    bool switchedOff = false;
    for (const Service &service : all)
        switchedOff = switchedOff || isSwitchedOff(status.find(statusKey(service.title, service.message)));
    if (!switchedOff)
        return;
    bool added = false;
    for (const Service &service : all) {
        const QString key = statusKey(service.title, service.message);
        if (status.contains(key))
            continue;
        status.insert(key, entry(false));
        added = true;
    }
    if (!added)
        return;
    write(store, status);
    scheduleRefresh(setup);
}

void removeEntries(const Setup &setup)
{
    DefaultsStore store(domain(), setup.folder);
    PlistDictionary status = read(store);
    const QString prefix = bundleIdentifier + QStringLiteral(" - ");
    bool removed = false;
    // Loops over a copy of the keys because the body removes from the same dictionary. remove()
    // stands left of || so that it still runs once removed is true.
    for (const QString &key : QStringList(status.keys()))
        if (key.startsWith(prefix))
            removed = status.remove(key) || removed;
    if (removed)
        write(store, status);
}

void refreshServices()
{
    ServiceRegistration::run(ServiceRegistration::Setup::forProgram());
}

} // namespace FinderMenu
