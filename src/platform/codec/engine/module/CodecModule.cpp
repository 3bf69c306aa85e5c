// The codec module's entry: the engine this module holds. Its own copy of the codec installed
// the same engine before this is called, so calls inside the module stay inside.
#include "platform/codec/engine/BuiltInCodec.h"

extern "C" __attribute__((visibility("default"))) const CodecEngine *kolvaneCodecEngine()
{
    return &BuiltInCodec::engine();
}
