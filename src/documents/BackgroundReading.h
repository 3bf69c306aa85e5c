#pragma once

#include "documents/OpenProgress.h"
#include "platform/Dispatch.h"
#include "platform/codec/DecodeCancel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A read of a file for the main thread done on a worker: `work` runs there, its decodes under a
// DecodeCancel of its own, and `done` gets its result back on the main thread. Past half a
// second the read shows its progress (OpenProgress saying `text`); Cancel calls the decodes
// off and runs `done` with none at once, and the result that comes later is dropped. With
// `owner` gone before the result, `done` never runs. `work` must touch nothing of the main
// thread's. Main thread.
template <typename T>
void readInBackground(QObject *owner, const QString &text, std::function<T()> work,
                      std::function<void(std::optional<T>)> done)
{
    const auto cancel = std::make_shared<DecodeCancel>();
    const auto finish = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
    // Owned by `owner`, so that it goes with it; gone once the read ended either way.
    const QPointer<OpenProgress> progress = new OpenProgress(text, {}, owner);
    progress->onCancel([progress, cancel, finish] {
        cancel->cancel();
        if (progress)
            progress->deleteLater();
        if (*finish)
            (*finish)(std::nullopt);
    });
    Dispatch::async(Dispatch::Priority::userInitiated, [progress, cancel, finish, work = std::move(work)] {
        std::shared_ptr<T> result;
        {
            const DecodeCancelScope scope(cancel);
            result = std::make_shared<T>(work());
        }
        Dispatch::toMain([progress, cancel, finish, result] {
            if (!progress || cancel->isCancelled())
                return;  // called off, or its owner went
            delete progress.data();
            if (*finish)
                (*finish)(std::move(*result));
        });
    });
}
