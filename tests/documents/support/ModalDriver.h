#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Drives a real modal window from inside its nested event loop: once a visible modal widget
// of the class named (inheriting it) is up, `act` runs on it. Gives up after a few seconds, so
// a missing window fails the test instead of hanging it.
void whenModal(const char *className, std::function<void(QWidget *)> act);

// Saves the widget as NAME@1x.png and NAME@2x.png into the folder named by KOLVANE_SCREENSHOTS
// when that variable is set; nothing otherwise.
void saveScreenshots(QWidget *widget, const QString &name);
