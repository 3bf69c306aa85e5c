#pragma once

#include "platform/Result.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The update check's requests to the web server: the one part of the program that links Qt
// Network (and through it the Kerberos, proxy and compression libraries), in a module of its
// own, kolvane-network.so, loaded when a check first runs. The fetcher belongs to the module.
class UpdateFetcher {
public:
    // One GET of `url` as UpdateCheck::fetchVersionText describes it, idle for at most
    // `timeoutMs` at a time; `done` runs on the main thread.
    virtual void fetchVersionText(const QUrl &url, int timeoutMs, std::function<void(std::optional<QString>)> done) = 0;

    // The module's file and its entry, an extern "C" function returning its UpdateFetcher.
    static constexpr char fileName[] = "kolvane-network.so";
    static constexpr char entry[] = "kolvane_update_fetcher";

    // The fetcher, loading the module on the first call; the refusal says which file and why.
    // Main thread only.
    static Result<UpdateFetcher *> loaded();
    // A fetcher linked into the running program itself, used instead of the module's (the
    // tests that link it); none puts the module back.
    static void provide(UpdateFetcher *fetcher);

protected:
    ~UpdateFetcher() = default;
};
