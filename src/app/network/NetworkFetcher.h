#pragma once

#include "app/UpdateFetcher.h"

// The network module's fetcher, over one QNetworkAccessManager that keeps no cookies and
// offers no credentials. The module's entry hands it out; tests that link it use it in process.
UpdateFetcher &networkFetcher();
