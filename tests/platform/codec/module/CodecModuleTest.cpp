// The codec engine reached through the codec module, as the program reaches it: each road once,
// the module's refusals, and what the program's own file asks the loader to map at start.
#include "platform/codec/CodecEngine.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// Gives the tests a 48 by 32 picture with a varied gradient. Red ends at 47 * 5 = 235 and green at
// 31 * 7 = 217, so both stay within 255. Columns 0 to 23 are opaque and columns 24 to 47 have
// alpha 128, so an encoder meets both kinds of pixel.
QImage picture()
{
    QImage image(48, 32, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 5, y * 7, 120, x < 24 ? 255 : 128).toRgb());
    return image;
}

// Whether the codec module is mapped in this process already.
bool moduleIsMapped()
{
    // RTLD_NOLOAD returns a handle only when the library is already resident, so asking does not
    // load it. A handle that is returned adds a reference, which the dlclose gives back.
    void *handle = ::dlopen(QFile::encodeName(CodecEngine::modulePath()).constData(), RTLD_NOLOAD | RTLD_LAZY);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// One type to write and how many frames to give it. The name becomes the suffix of the generated
// test's name, so it must be unique and hold only characters GoogleTest accepts there.
struct EncodeCase {
    const char *name;
    QString type;
    int frames;
};

class CodecModuleEncoding : public ::testing::TestWithParam<EncodeCase> {};

// Every type the program writes, through the module, read back through it.
TEST_P(CodecModuleEncoding, WritesAPictureThatReadsBack)
{
    const EncodeCase &c = GetParam();
    // HEIC depends on an encoder the machine may lack, so its absence skips the case instead of
    // failing it.
    if (c.type == PictureType::heic() && !canEncodeHEIC())
        GTEST_SKIP() << "no HEVC encoder on this machine";
    QList<TimedImage> images;
    // The frames are all the same picture, so the count checked later also shows that equal
    // neighbours are not merged into one.
    for (int i = 0; i < c.frames; ++i)
        images.append(TimedImage{picture(), 0.2});
    // A minimal XMP packet with a single dc:creator entry, the tag looked for again once the file
    // has been written.
    const auto metadata = ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Ada</rdf:li>"
        "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>");
    ASSERT_TRUE(metadata);
    const Result<QByteArray> bytes = encodePicture(images, 0, c.type, metadata, 0.9);
    ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
    // The type is told from the bytes themselves, so an encoder that wrote another format would be
    // caught here.
    EXPECT_EQ(PictureType::identifierForBytes(*bytes), c.type);

    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded->frames.first().image.size(), QSize(48, 32));
    EXPECT_EQ(decoded->frames.size(), c.frames);
    const auto read = readPictureMetadata(*bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hasTag(QStringLiteral("dc:creator")));
    const Result<QList<PictureFact>> facts = readPictureFacts(*bytes);
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->isEmpty());
    // Asked last, when the calls above have needed the codecs. It shows that their work went
    // through the module at the expected path.
    EXPECT_TRUE(moduleIsMapped());
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenType, CodecModuleEncoding,
                         ::testing::Values(EncodeCase{"PNG", PictureType::png(), 1},
                                           EncodeCase{"AnimatedPNG", PictureType::png(), 3},
                                           EncodeCase{"JPEG", PictureType::jpeg(), 1},
                                           EncodeCase{"TIFF", PictureType::tiff(), 1},
                                           EncodeCase{"GIF", PictureType::gif(), 3},
                                           EncodeCase{"HEIC", PictureType::heic(), 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CodecModule, EditsMetadataAndWritesItIntoAFile)
{
    // With std::nullopt there is no metadata to start from, so the call has to build a new set
    // holding the title alone.
    const auto titled = setMetadataValue(QStringLiteral("Harbour"), QStringLiteral("dc:title"), std::nullopt);
    ASSERT_TRUE(titled);
    const auto located = setMetadataValue(QStringLiteral("52.5"), QStringLiteral("exif:GPSLatitude"), titled);
    ASSERT_TRUE(located);
    EXPECT_TRUE(located->hasTag(QStringLiteral("exif:GPSLatitude")));
    const auto stripped = stripLocationTags(located);
    ASSERT_TRUE(stripped);
    // Comparing with the set from before the latitude was added shows two things at once: the
    // location is gone and the title was left as it was.
    EXPECT_EQ(*stripped, *titled);
    EXPECT_FALSE(stripped->toXmpPacket().isEmpty());

    // WebP is only read, never written: a file made by cwebp, through the module's reader.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Result<QByteArray> png = encodePicture({TimedImage{picture(), 0.1}}, 0, PictureType::png(), std::nullopt, 1);
    ASSERT_TRUE(png);
    QFile pngFile(folder.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(pngFile.open(QIODevice::WriteOnly));
    pngFile.write(*png);
    // Closing flushes Qt's write buffer, so cwebp finds the whole PNG when it opens the file.
    pngFile.close();
    QProcess cwebp;
    cwebp.start(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), pngFile.fileName(), QStringLiteral("-o"),
                                          folder.filePath(QStringLiteral("a.webp"))});
    // The wait is limited to 30 seconds. It also returns false when cwebp could not be started,
    // and then the exit code is not looked at.
    ASSERT_TRUE(cwebp.waitForFinished(30000) && cwebp.exitCode() == 0) << "cwebp (Debian package webp) failed";
    QFile webp(folder.filePath(QStringLiteral("a.webp")));
    ASSERT_TRUE(webp.open(QIODevice::ReadOnly));
    const Result<DecodedPicture> decodedWebp = decodePicture(webp.readAll());
    ASSERT_TRUE(decodedWebp) << decodedWebp.error().message.toStdString();
    EXPECT_EQ(decodedWebp->frames.first().image.size(), QSize(48, 32));

    const Result<QByteArray> jpeg = encodePicture({TimedImage{picture(), 0.1}}, 0, PictureType::jpeg(), std::nullopt, 0.8);
    ASSERT_TRUE(jpeg);
    const Result<QByteArray> embedded = embedMetadata(*jpeg, PictureType::jpeg(), *titled);
    ASSERT_TRUE(embedded) << embedded.error().message.toStdString();
    const auto read = readPictureMetadata(*embedded);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->tag(QStringLiteral("dc:title")));
    // Only a title was embedded, so asking for the lens model must give an empty string.
    EXPECT_EQ(exifLensModel(*embedded), QString());
}

// The type list the program answers at start without loading the decoders is the decoders' own.
TEST(CodecModule, TheReadableTypesAreTheDecodersTypes)
{
    EXPECT_EQ(readablePictureTypes(), CodecEngine::get().decodedTypes());
    EXPECT_TRUE(CodecEngine::loadFailure().isEmpty()) << CodecEngine::loadFailure().toStdString();
}

// The codec module as built, with the name of one library it needs changed to one no system has.
QByteArray moduleNeedingAMissingLibrary()
{
    QFile module(CodecEngine::modulePath());
    if (!module.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = module.readAll();
    // A library's name stands in the ELF file as plain text, so it can be found and changed
    // without parsing the file.
    const qsizetype at = bytes.indexOf(QByteArrayLiteral("libgif.so.7"));
    if (at < 0)
        return {};
    // Both names are 11 bytes long, so nothing after them moves and the offsets inside the ELF
    // file stay valid. A longer or shorter name would break the module in a different way from the
    // one being tested.
    bytes.replace(at, 11, QByteArrayLiteral("libgif.so.X"));
    return bytes;
}

// One way for the load to fail. The reason is a part of the message to look for, not the whole of
// it, since the message must also name the file.
struct RefusalCase {
    const char *name;
    QByteArray fileBytes;  // none: there is no file
    const char *reason;
};

class CodecModuleRefusal : public ::testing::TestWithParam<RefusalCase> {};

// In a process of its own, where nothing has loaded the module yet.
TEST_P(CodecModuleRefusal, EveryRoadFailsWithTheLoadersReason)
{
    // The threadsafe style starts the test program anew for the child instead of only forking. A
    // plain fork would inherit a module that an earlier test had already mapped, and the load
    // could not fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RefusalCase &c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("kolvane-codecs.so"));
    ASSERT_FALSE(c.fileBytes.isEmpty() && !c.fileBytes.isNull()) << "no module to change";
    // A null array means that the file is not to exist, so the path is left pointing at nothing.
    if (!c.fileBytes.isNull()) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.fileBytes);
    }
    // Runs in the child process. An expectation failing there would not reach the parent's
    // results, so the checks are gathered into one flag and reported through the exit code.
    const auto run = [&] {
        // Must come before the first codec call, so that the load is tried with this file.
        CodecEngine::setModulePathForTests(file);
        const Result<QByteArray> written = encodePicture({TimedImage{picture(), 0.1}}, 0, PictureType::tiff(), std::nullopt, 1);
        const Result<DecodedPicture> decoded = decodePicture(QByteArray("\xFF\xD8\xFF\xE0", 4));
        const QString why = CodecEngine::loadFailure();
        // Encoding and decoding must both fail with the very text loadFailure gives, and that text
        // must hold the file's path and the expected reason. The calls that return no error, such
        // as canEncodeHEIC, must simply answer no.
        const bool clear = !written && written.error().code == ErrorCode::unsupported
                           && written.error().message == why && !decoded && decoded.error().message == why
                           && why.contains(file) && why.contains(QString::fromLatin1(c.reason))
                           && !canEncodeHEIC() && !ImageMetadata::fromXmpPacket("<x:xmpmeta/>")
                           && !written.error().recoverySuggestion.isEmpty();
        if (!clear)
            std::fprintf(stderr, "refused with: %s\n", qPrintable(why));
        // Leaves at once, without destructors or exit handlers. Code 0 stands for a refusal as
        // expected, 1 for anything else.
        std::_Exit(clear ? 0 : 1);
    };
    // The empty pattern matches whatever is on standard error, so the exit code alone decides.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// The last two reasons are the dynamic loader's own wording. 4096 letters k do not begin with the
// ELF magic, so that file is refused by its header, while the changed module is refused over its
// dependency.
INSTANTIATE_TEST_SUITE_P(Refusals, CodecModuleRefusal,
                         ::testing::Values(RefusalCase{"NoFile", QByteArray(), "there is no such file"},
                                           RefusalCase{"NotALibrary", QByteArray(4096, 'k'), "invalid ELF header"},
                                           RefusalCase{"ALibraryItNeedsIsMissing", moduleNeedingAMissingLibrary(),
                                                       "libgif.so.X: cannot open shared object file"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The program's start maps no picture library: its file names none of them for the loader.
TEST(CodecModule, TheProgramLinksNoPictureLibrary)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral(KOLVANE_PROGRAM)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray dynamic = readelf.readAllStandardOutput();
    // Guards the loop below: with empty output from readelf, each of its checks for an absent name
    // would pass without proving anything.
    ASSERT_TRUE(dynamic.contains("libQt6Core")) << dynamic.toStdString();
    // readelf prints a needed library in brackets, as in [libjpeg.so.62]. The opening bracket ties
    // the match to the start of a name, and leaving out the version lets any version count.
    for (const char *library : {"libjpeg", "libgif", "libtiff", "libwebp", "libheif", "libraw", "liblcms2",
                                "libimagequant", "libexiv2", "libdeflate", "libavformat", "libavcodec"})
        EXPECT_FALSE(dynamic.contains(QByteArray("[") + library)) << library;
}

} // namespace
