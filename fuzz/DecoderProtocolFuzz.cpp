// libFuzzer target: the decoder helpers' protocol. The helper's request parser takes any
// datagram (a well-formed one encodes back to the same bytes), and the program's answer
// parser takes any fields over a sealed answer memory without reading outside it.
#include "DecodeFuzzCommon.h"

#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/SealedMemory.h"

namespace {

// One sealed page-aligned answer memory the fuzzed fields may point into.
std::shared_ptr<const SealedMemory::Mapping> answerMemory()
{
    static const std::shared_ptr<const SealedMemory::Mapping> memory = [] {
        std::optional<UniqueFd> fd = SealedMemory::sealedCopy("fuzz-answer", QByteArray(64 * 1024, '\x5a'));
        return fd ? SealedMemory::Mapping::open(fd->get(), 1 << 20) : nullptr;
    }();
    return memory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    if (const std::optional<DecoderRequest> request = DecoderProtocol::parseRequest(bytes))
        if (DecoderProtocol::encodeRequest(*request) != bytes)
            __builtin_trap();  // a parsed request says everything its bytes said
    if (bytes.isEmpty())
        return 0;
    const auto operation = DecoderOperation(1 + quint8(bytes[0]) % quint8(DecoderOperation::testHook));
    if (const auto result = DecoderProtocol::parseAnswerFields(operation, bytes.mid(1), answerMemory()))
        if (const auto *picture = std::get_if<Result<DecodedPicture>>(&*result); picture && *picture)
            for (const TimedImage &frame : (*picture)->frames)
                if (!frame.image.isNull())
                    (void)frame.image.pixel(frame.image.width() - 1, frame.image.height() - 1);
    return 0;
}
