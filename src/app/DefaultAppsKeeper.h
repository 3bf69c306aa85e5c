#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DefaultsStore;

// Keeps the desktop's default applications as they were while the program's desktop entry is
// registered. Registering the entry (and the cache update-desktop-database writes for it) can
// make the program the answer for types the user never gave it, on desktops without a list of
// their own that names a default. So the answers are read before, and after the registration
// every type whose answer changed to the program is given back to its previous application as
// the user's own choice. The previous applications are remembered too (under the key File Types
// hands types back by), so a type the user later gives the program goes back to them.
class DefaultAppsKeeper {
public:
    struct Desktop {
        // The default's desktop ID for each type, in the order asked (none: no application).
        std::function<QList<std::optional<QString>>(const QStringList &types)> defaults;
        // Makes the application (a desktop ID) the user's default for the type.
        std::function<bool(const QString &id, const QString &type)> setDefault;
        // Where "LMPreviousApps" is kept; none: not remembered.
        DefaultsStore *store = nullptr;

        // xdg-mime's answers and choices (run at once, each its own process).
        static Desktop system();
    };

    DefaultAppsKeeper(Desktop desktop, QString me, QStringList types);

    // The answers before the registration.
    void readBefore();
    // After it: every type the registration gave the program goes back; the types given back.
    QStringList restore();

    const QHash<QString, std::optional<QString>> &before() const { return m_before; }

private:
    Desktop m_desktop;
    QString m_me;
    QStringList m_types;
    QHash<QString, std::optional<QString>> m_before;
};
