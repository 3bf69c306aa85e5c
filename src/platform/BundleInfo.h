#pragma once

#include <QString>

#include <optional>

// The program's version data, fixed when it is built: each value is missing where the build
// states none.
struct BundleInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    std::optional<QString> copyright;

    // The values of this build, or those set with `useForTesting`.
    static BundleInfo current();
    // The https root of the program's website ("https://host/"), also the update server's default.
    static QString website();
    // Replaces the build's values until called again with nothing.
    static void useForTesting(std::optional<BundleInfo> info);
};
