#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>



// What an open shows while its file takes long to read: after half a second a sheet on the
// active window (a small window of its own when none is active) saying what is being read (for
// a file, message(its name)), with a busy bar and Cancel. Cancel runs `cancelled` once; the
// sheet goes when this does. Main thread.
class OpenProgress : public QObject {
    Q_OBJECT

public:
    static constexpr int delayMs = 500;

    OpenProgress(const QString &text, std::function<void()> cancelled, QObject *parent = nullptr);
    ~OpenProgress() override;
    OpenProgress(const OpenProgress &) = delete;
    OpenProgress &operator=(const OpenProgress &) = delete;

    // What Cancel runs, in place of the one given.
    void onCancel(std::function<void()> cancelled) { m_cancelled = std::move(cancelled); }
    // The sheet once shown; none before.
    QDialog *sheet() const { return m_sheet; }
    // "Opening “name”…"
    static QString message(const QString &fileName);
    // The title of the progress's own window, when it shows without one: "Opening".
    static QString windowTitle();

private:
    void show();

    QString m_text;
    std::function<void()> m_cancelled;
    QTimer m_delay;
    QPointer<QDialog> m_sheet;
};
