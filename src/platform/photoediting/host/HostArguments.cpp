/*
 * Accepts two shapes of command line and turns either into an id.
 */
#include "HostArguments.h"

#include <cstring>

namespace HostArguments {

std::optional<QString> parse(int argc, const char *const *argv)
{
    // Only this form admits an id that begins with a dash, such as "-x".
    if (argc == 3 && std::strcmp(argv[1], "--") == 0) {
        const QString id = QString::fromLocal8Bit(argv[2]);
        return id.isEmpty() ? std::nullopt : std::optional(id);
    }
    if (argc == 2 && argv[1][0] != '\0' && argv[1][0] != '-')
        return QString::fromLocal8Bit(argv[1]);
    return std::nullopt;
}

} // namespace HostArguments
