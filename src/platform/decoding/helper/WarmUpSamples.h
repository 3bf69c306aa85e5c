#pragma once

#include <cstddef>
#include <vector>

// One tiny picture of each kind the helper reads, decoded before the sandbox goes on so that
// every library has loaded its plug-ins and tables by then.
struct WarmUpSample {
    const char *extension;
    const char *data;
    std::size_t size;
};

const std::vector<WarmUpSample> &warmUpSamples();
