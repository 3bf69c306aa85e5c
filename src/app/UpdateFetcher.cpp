/*
 * Chooses who performs update requests: a fetcher given to provide wins while set, otherwise a
 * module object, made once and kept, supplies it.
 */
#include "app/UpdateFetcher.h"

#include "platform/ProgramModule.h"

namespace {

UpdateFetcher *&provided()
{
    static UpdateFetcher *fetcher = nullptr;
    return fetcher;
}

} // namespace

Result<UpdateFetcher *> UpdateFetcher::loaded()
{
    if (UpdateFetcher *fetcher = provided())
        return fetcher;
    static ProgramModule network(QString::fromLatin1(fileName), entry);
    return network.as<UpdateFetcher>();
}

void UpdateFetcher::provide(UpdateFetcher *fetcher)
{
    provided() = fetcher;
}
