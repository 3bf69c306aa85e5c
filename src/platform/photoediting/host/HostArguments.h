#pragma once

#include <QString>

#include <optional>

namespace HostArguments {

// "kolvane-photos-host [--] ASSET-ID": the asset id, or none for anything else (an option, a
// missing or extra argument, an empty id). The id is not checked here: only the library's
// lookup maps it to a photo.
std::optional<QString> parse(int argc, const char *const *argv);

constexpr char usage[] = "usage: kolvane-photos-host [--] ASSET-ID\n";

enum ExitCode { done = 0, cancelled = 1, refused = 2 };

} // namespace HostArguments
