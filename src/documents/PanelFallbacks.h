#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the program offers when no file panel can be shown: a few well-known folders to choose
// from, or saving to the Desktop under a free name.

// A modal alert with one button per title, in order; the index of the clicked one (0 for the
// first), -1 when it was dismissed without one.
int runAlert(const QString &message, const QString &informativeText, const QStringList &buttons);

// The user's Pictures, Desktop or Downloads folder as chosen in an alert; none for "Cancel" or a
// folder that does not exist.
std::optional<QUrl> openPanelFallback();

// A free file in the Desktop for a document name and type, once the user agreed in an alert;
// none for "Cancel" or when there is no Desktop (then no alert either). Writes nothing.
std::optional<QUrl> savePanelFallback(const QString &name, const QString &type);

// A file in `folder` that does not exist yet: the name less its extension, then the type's
// extension; taken names get " 2", " 3" … before the extension. "/" and NUL in the name become
// "-", and a name left empty, "." or ".." becomes "Untitled", so the file stays in the folder.
QUrl freeFileName(const QString &name, const QString &type, const QString &folder);

// The name less its last extension: "Holiday.jpeg" → "Holiday", "a.b.c" → "a.b"; a name
// without one, or one that only starts with a point (".hidden"), is itself.
QString removingPathExtension(const QString &name);
