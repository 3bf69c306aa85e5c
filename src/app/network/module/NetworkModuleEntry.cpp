// The entry of kolvane-network.so, the module the program loads when an update check first runs.

#include "app/network/NetworkFetcher.h"

extern "C" __attribute__((visibility("default"))) void *kolvane_update_fetcher()
{
    return &networkFetcher();
}
