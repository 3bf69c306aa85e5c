/*
 * Keeps the process's one table of shell operations, created empty on first use and swapped whole
 * by install().
 */
#include "editor/shell/EditorShell.h"

#include <utility>

namespace {

EditorShell &installed()
{
    static EditorShell shell;
    return shell;
}

} // namespace

const EditorShell &EditorShell::shared()
{
    return installed();
}

EditorShell EditorShell::install(EditorShell shell)
{
    return std::exchange(installed(), std::move(shell));
}
