// A test program linked with this runs update checks in process: the network module's fetcher
// comes from the program itself, without loading the module.

#include "app/network/NetworkFetcher.h"

namespace {

const bool provided = [] {
    UpdateFetcher::provide(&networkFetcher());
    return true;
}();

} // namespace
