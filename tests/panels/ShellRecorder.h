/*
 * Installs a table whose closures append to public lists and puts the previous table back on
 * destruction, so nested recorders have to end in reverse order.
 */
#pragma once

// The shell's table for the length of a test: what the panels asked of it, recorded.

#include "editor/shell/EditorShell.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class ShellRecorder {
public:
    ShellRecorder()
    {
        EditorShell shell;
        shell.openURLs = [this](const QList<QUrl> &urls) { opened.append(urls); };
        shell.openFolder = [this](const QUrl &folder) { browsed.append(folder); };
        // Both names are joined without a separator: "a" and "b" are recorded as "ab".
        shell.showPhotosLibrary = [this](const QString &asset, const QString &album) { photos.append(asset + album); };
        m_previous = EditorShell::install(std::move(shell));
    }
    ~ShellRecorder() { EditorShell::install(std::move(m_previous)); }
    // The closures hold this, and a copy would restore the previous table twice.
    ShellRecorder(const ShellRecorder &) = delete;
    ShellRecorder &operator=(const ShellRecorder &) = delete;

    QList<QList<QUrl>> opened;
    QList<QUrl> browsed;
    QStringList photos;

private:
    EditorShell m_previous;
};
