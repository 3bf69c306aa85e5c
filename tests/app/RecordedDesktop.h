/*
 * Builds a FileTypes::Registry whose functions read and write the containers of one
 * RecordedDesktop. A test fills the containers, hands the registry to the code under test and then
 * looks at what was asked and what became the default. A change is recorded first, then answered
 * at once or kept in a list for the test to run.
 */
#pragma once

// A desktop in memory for the default-applications model: defaults, capable applications and
// refusals by type; it records every request and may hold its answers back.
#include "app/FileTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class DefaultsStore;

inline const QString png = QStringLiteral("image/png");
inline const QString gif = QStringLiteral("image/gif");
inline const QString me = QStringLiteral("/apps/com.lowmarsh.kolvane.desktop");
inline const QString viewer = QStringLiteral("/apps/viewer.desktop");
inline const QString paint = QStringLiteral("/apps/paint.desktop");
inline const QString draw = QStringLiteral("/apps/draw.desktop");

struct RecordedDesktop {
    QHash<QString, QString> defaults;
    QHash<QString, QStringList> capable;
    QHash<QString, QString> desktopDefaults;  // type -> ID
    QHash<QString, QString> refusals;         // type -> error text
    QList<std::pair<QString, QString>> requests;
    // Read when a request arrives. Clearing it later does not release answers already held.
    bool holding = false;
    // Nothing here runs or empties this list; the test calls the entries itself.
    QList<std::function<void()>> held;

    // The functions capture this, so the desktop must stay at its address for as long as the
    // registry is used.
    FileTypes::Registry registry(DefaultsStore *store)
    {
        FileTypes::Registry r;
        r.current = [this](const QStringList &types) {
            QList<std::optional<QString>> out;
            // One entry per type in the order asked; a type without a default gives nullopt, not
            // an empty string.
            for (const QString &type : types)
                out.append(defaults.contains(type) ? std::optional<QString>(defaults.value(type)) : std::nullopt);
            return out;
        };
        r.all = [this](const QString &type) { return capable.value(type); };
        r.set = [this](const QString &app, const QString &type, std::function<void(std::optional<QString>)> done) {
            // Recorded before the answer, so refused and held requests are listed too.
            requests.append({app, type});
            // Refusals are looked up when the answer runs, so one added while it is held still
            // counts. A refused type keeps its old default.
            auto answer = [this, app, type, done] {
                if (refusals.contains(type)) {
                    done(refusals.value(type));
                    return;
                }
                defaults.insert(type, app);
                done(std::nullopt);
            };
            if (holding)
                held.append(answer);
            else
                answer();
        };
        // "/apps/viewer.desktop" gives "viewer.desktop"; a path ending in "anonymous" has no
        // identifier.
        r.identifier = [](const QString &app) -> std::optional<QString> {
            if (app.endsWith(QLatin1String("anonymous")))
                return std::nullopt;
            return QFileInfo(app).fileName();
        };
        r.me = me;
        r.store = store;
        r.desktopDefault = [this](const QString &type) -> std::optional<QString> {
            if (!desktopDefaults.contains(type))
                return std::nullopt;
            return desktopDefaults.value(type);
        };
        return r;
    }
};

