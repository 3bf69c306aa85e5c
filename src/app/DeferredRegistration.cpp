#include "app/DeferredRegistration.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <utility>

namespace DeferredRegistration {
namespace {

// The registration waiting, shared with its timer: whichever of the timer and flush() comes
// first empties it.
std::shared_ptr<std::function<void()>> &waiting()
{
    static std::shared_ptr<std::function<void()>> registration;
    return registration;
}

void runOnce(const std::shared_ptr<std::function<void()>> &registration)
{
    if (!registration || !*registration)
        return;
    const std::function<void()> run = std::exchange(*registration, nullptr);
    if (waiting() == registration)
        waiting().reset();
    run();
}

} // namespace

void schedule(int milliseconds, std::function<void()> registration)
{
    if (waiting())
        *waiting() = nullptr;
    auto shared = std::make_shared<std::function<void()>>(std::move(registration));
    waiting() = shared;
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), [shared] { runOnce(shared); });
}

void flush()
{
    runOnce(waiting());
}

} // namespace DeferredRegistration
