#pragma once

#include <QString>
#include <QStringList>

// The XDG base folders, read from the environment at each call (tests point them elsewhere
// while the process runs): unset or empty variables take the defaults of the base-directory rules.
namespace XdgFolders {

QString dataHome();         // $XDG_DATA_HOME, else ~/.local/share
QString configHome();       // $XDG_CONFIG_HOME, else ~/.config
QStringList dataDirs();     // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
QStringList configDirs();   // $XDG_CONFIG_DIRS, else /etc/xdg

// The "applications" folders in look-up order: the user's first, then the system's.
QStringList applicationsFolders();
// The system's "applications" folders alone.
QStringList systemApplicationsFolders();

// $XDG_CURRENT_DESKTOP's names, lower-cased, in order ("KDE:Plasma" gives "kde", "plasma").
QStringList currentDesktops();

} // namespace XdgFolders
