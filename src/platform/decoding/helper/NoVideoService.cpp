// kolvane-decoder reads pictures only; the pool sends video requests to kolvane-video-decoder.
#include "DecoderService.h"

DecoderResult serveVideoRequest(const DecoderRequest &request, int)
{
    return DecoderProtocol::failedResult(request.operation);
}
