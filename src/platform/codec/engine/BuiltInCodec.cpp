#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/InProcessDecoding.h"

const CodecEngine &BuiltInCodec::engine()
{
    static const CodecEngine table = [] {
        CodecEngine e;
        e.decodePicture = InProcessDecoding::decodePicture;
        e.probePictureHeader = InProcessDecoding::probePictureHeader;
        e.decodeSubsampledJPEG = InProcessDecoding::decodeSubsampledJPEG;
        e.decodeThumbnail = InProcessDecoding::decodeThumbnail;
        e.readPictureMetadata = InProcessDecoding::readPictureMetadata;
        e.readXmpPacket = InProcessDecoding::readXmpPacket;
        e.readPictureFacts = readPictureFacts;
        e.decodedTypes = decodedTypes;
        e.rawIdentifier = rawIdentifier;
        e.encodePicture = encodePicture;
        e.canEncodeHEIC = canEncodeHEIC;
        e.metadataFromXmpPacket = metadataFromXmpPacket;
        e.toXmpPacket = toXmpPacket;
        e.topLevelPaths = topLevelPaths;
        e.topLevelTags = topLevelTags;
        e.tag = tag;
        e.sameMetadata = sameMetadata;
        e.setMetadataValue = setMetadataValue;
        e.removeMetadataTag = removeMetadataTag;
        e.stripLocationTags = stripLocationTags;
        e.removeStructuralTags = removeStructuralTags;
        e.metadataFromBlocks = metadataFromBlocks;
        e.exifLensModel = exifLensModel;
        e.embedMetadata = embedMetadata;
        e.metadataForWriting = metadataForWriting;
        e.exifBlockForWriting = exifBlockForWriting;
        return e;
    }();
    return table;
}

namespace {

// Before main, so that nothing in this process ever loads the module beside this copy of the
// engine (two copies would each guard the XMP library with a lock of their own).
[[maybe_unused]] const bool installed = [] {
    CodecEngine::installBuiltIn(&BuiltInCodec::engine());
    return true;
}();

} // namespace
