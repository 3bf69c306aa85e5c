#pragma once

#include "app/ServicesDeclaration.h"
#include "platform/PlistValue.h"

#include <QList>
#include <QString>

#include <functional>

// This program's entries in the per-user table that says, for each service, whether it shows in
// the file managers' context menus and in the services menu: the value "NSServicesStatus" of the
// preference domain "pbs" ($XDG_CONFIG_HOME/Kolvane/pbs.plist). Each operation reads the table
// afresh and writes it back whole; the generated menu files follow through the registration.
namespace FinderMenu {

struct Service {
    QString title;
    QString message;

    bool operator==(const Service &) const = default;
};

// What an operation works on: the services' declaration, the folder of the "pbs" file (empty:
// the defaults store's folder) and what a refresh is (empty: the registration, queued).
struct Setup {
    PlistValue declaration = ServicesDeclaration::program();
    QString folder;
    std::function<void()> refresh;
};

inline const QString bundleIdentifier = QStringLiteral("com.lowmarsh.kolvane");

// The declaration's services, in its order: entries whose "NSMenuItem" is a dictionary of texts
// with "default" and whose "NSMessage" is a text; anything else is skipped.
QList<Service> services(const PlistValue &declaration = ServicesDeclaration::program());
QString statusKey(const QString &title, const QString &message);
// Disabled only when the service's entry has both flags as Booleans set to false.
bool isEnabled(const Service &service, const PlistDictionary &table);
// The table as the file holds it now (empty when missing or of another type).
PlistDictionary table(const QString &folder = {});

void setEnabled(bool on, const Setup &setup = {});
// At launch: while some service is switched off in both menus, services without any entry get a
// switched-off one, so that a service added later keeps the user's choice.
void installDefaults(const Setup &setup = {});
// Drops this program's entries (keys beginning with its identifier and " - "), writing only
// when something went. No refresh.
void removeEntries(const Setup &setup = {});
// Regenerates the desktop files now, on the calling thread.
void refreshServices();

} // namespace FinderMenu
