#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class OpenPanel;
class SavePanel;

// Every open and save panel is made by name, so that a missing panel is "no panel" rather than
// a failure, and tests can put panels of their own in place.
namespace PanelRegistry {

using Maker = std::function<QObject *()>;

// Registers the maker for a class and selector name (an empty maker removes it) and returns
// the one it replaced. ("NSSavePanel", "savePanel") and ("NSOpenPanel", "openPanel") start
// out making the QFileDialog panels.
Maker setMaker(const QString &className, const QString &selector, Maker maker);

} // namespace PanelRegistry

// The object the maker registered for the names gives; none for names nobody registered or a
// maker that gives nothing.
std::unique_ptr<QObject> makePanel(const QString &className, const QString &selector);

// makePanel with the save or open panel's names, cast to the panel; an object of another kind
// counts as no panel.
std::unique_ptr<SavePanel> makeSavePanel();
std::unique_ptr<OpenPanel> makeOpenPanel();
