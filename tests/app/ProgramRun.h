#pragma once

// The program itself, started as tools/run.sh starts it, in a fresh home: HOME, the XDG folders
// and TMPDIR point into a new folder, so nothing of the developer's settings is read or
// written. Ended (by its own process id) when the test is done with it.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

class ProgramRun {
public:
    // Starts build/bin/kolvane with the arguments, in `workingDirectory` (the home when empty).
    // `extra` adds to (or replaces in) the environment the program gets.
    explicit ProgramRun(const QStringList &arguments, const QString &workingDirectory = {},
                        const QString &platform = QStringLiteral("xcb"), const QString &home = {},
                        const QProcessEnvironment &extra = {});
    ~ProgramRun();

    QProcess &process() { return m_process; }
    const QString &home() const { return m_home; }
    // Waits for the program to end; its exit code, or none after the time-out or a crash.
    std::optional<int> finish(int milliseconds = 20000);

    // On the X server: the program's visible windows (by its process id), once at least one is
    // shown, after waiting up to the time given. An open's progress window is not one of them.
    QStringList windows(int milliseconds = 20000);
    static QString windowName(const QString &window);
    static QRect windowGeometry(const QString &window);
    // Presses keys with the X server's test extension (xdotool), to the focused window.
    static void pressKeys(const QString &keys);
    // Gives a window the keyboard focus (there is no window manager to ask).
    static void focus(const QString &window);
    // Moves the pointer to a screen point, then clicks the button there (1 left, 3 right); no
    // button only moves.
    static void pointerTo(QPoint global, int button = 0);
    // The whole screen as the X server shows it (ImageMagick's import).
    static QImage grabRoot();

private:
    QProcess m_process;
    QString m_home;
};
