#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DefaultsStore;

// Which application opens each of the program's picture types, and the way to make the program
// the default for them or hand them back, one type after the other, remembering the application
// each type had before ("LMPreviousApps", a dictionary from MIME name to desktop ID). An
// application is the path of its desktop entry. Main thread only.
class FileTypes : public QObject {
    Q_OBJECT
public:
    // Every access to the desktop's default applications, so the logic runs against any of them.
    struct Registry {
        // The default of each type now, in the order asked (none: no application).
        std::function<QList<std::optional<QString>>(const QStringList &types)> current;
        // Every application that opens the type, in the desktop's order.
        std::function<QStringList(const QString &type)> all;
        // Makes the application the default for the type; the completion (an error text, or
        // none) may come on any thread.
        std::function<void(const QString &app, const QString &type,
                           std::function<void(std::optional<QString> error)> completion)>
            set;
        std::function<std::optional<QString>(const QString &app)> identifier;
        QString me;
        DefaultsStore *store = nullptr;
        // The desktop's own default for the type (a desktop ID), the viewer a type goes back to
        // when the one it had before is gone.
        std::function<std::optional<QString>(const QString &type)> desktopDefault;

        // xdg-mime and the MIME applications lists, our desktop entry, the program's settings.
        static Registry system();
    };

    struct Row {
        QString type;  // canonical MIME name
        QString title;
        std::optional<QString> app;
        bool isOurs = false;
        std::optional<QString> other;

        bool operator==(const Row &) const = default;
    };

    explicit FileTypes(Registry registry, QObject *parent = nullptr);

    const QList<Row> &rows() const { return m_rows; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &problem() const { return m_problem; }
    const Registry &registry() const { return m_registry; }

    void reload();
    // Makes the listed types ours, or hands them back; ignored while busy.
    void apply(bool makeOurs, const QStringList &types);

    bool isThisApp(const QString &app) const;
    std::optional<QString> handBackApp(const QString &type) const;

    // The eight types in row order: canonical MIME name and title.
    static QList<std::pair<QString, QString>> typeList();
    // What the window calls an application: its entry's localised Name (else the file's name)
    // with every ".app" removed.
    static QString displayName(const QString &app);

    static inline const QString previousAppsKey = QStringLiteral("LMPreviousApps");
    static inline const QString keptElsewhere =
        QStringLiteral("The desktop\u2019s own settings keep another app as the default.");

Q_SIGNALS:
    // Sent on every assignment, also of an equal value.
    void rowsChanged();
    void busyChanged();
    void problemChanged();

private:
    struct Step {
        Row row;
        QString target;
    };
    void runNext();
    void finishStep(const Step &step, std::optional<QString> previous, const std::optional<QString> &error);
    QHash<QString, QString> previousApps() const;
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);

    Registry m_registry;
    QList<Row> m_rows;
    bool m_busy = false;
    std::optional<QString> m_problem;
    bool m_makingOurs = false;
    QList<Step> m_work;
};
