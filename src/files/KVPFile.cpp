/*
 * Turns a canvas snapshot into the bytes of a package and back. Writing goes from write through
 * encodeFrames, which makes the layer PNGs in parallel, to a KVPFile record whose encode gives the
 * dictionary for the binary property list. Reading runs the other way: decode checks the shape of
 * the record, read checks sides and layer counts, and only then does decodeLayers build bitmaps.
 * Helpers hand errors up through Result, and the first one found ends the work. Delays, opacities
 * and indexes out of range are adjusted rather than refused.
 */
#include "files/KVPFile.h"

#include "files/LayerPNG.h"
#include "files/PictureBudget.h"
#include "platform/filters/FilterThreads.h"
#include "model/CanvasLimits.h"
#include "model/Thumbnails.h"
#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "platform/codec/DecodeCancel.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureDecoder.h"

#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

Error corrupt()
{
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The file couldn’t be opened because it isn’t in the correct format."));
}

Error writeFailure(const QString &why)
{
    return Error::make(ErrorCode::fileWriteUnknown,
                       QStringLiteral("The picture could not be saved as a Kolvane package: %1").arg(why));
}

// Arrays of records, which the keyed coder has no call for. Failures read like its own.
Error missing(const QString &path)
{
    return Error::make(ErrorCode::keyNotFound,
                       QStringLiteral("The data couldn’t be read because the value for “%1” is missing.").arg(path));
}

Error mismatch(const QString &path, const char *expected)
{
    return Error::make(ErrorCode::typeMismatch,
                       QStringLiteral("The data couldn’t be read because the value for “%1” isn’t %2.")
                           .arg(path, QString::fromLatin1(expected)));
}

// The array at `key`: null with no error when it is absent and optional.
Result<const PlistValue::Array *> arrayAt(const PlistDictionary &dictionary, const KeyedDecoder &decoder,
                                          const QString &key, bool required)
{
    // Three outcomes reach the caller: an error, a null pointer for an optional key that is
    // absent, or a pointer into `dictionary`, which must therefore outlive it.
    const PlistValue *value = dictionary.find(key);
    if (!value) {
        if (required)
            return fail(missing(decoder.pathTo(key)));
        return nullptr;
    }
    const PlistValue::Array *array = value->toArray();
    if (!array)
        return fail(mismatch(decoder.pathTo(key), "an array"));
    return array;
}

// Numbers from a package as the model can use them: a delay that is not finite or not above 0
// is 0.1 s, as the picture decoders read one, and none is longer than a minute; an opacity that
// is not finite is 1, any other is kept within 0…1.
double packageDelay(double stated)
{
    return std::min(frameDelay(stated), 60.0);
}

double packageOpacity(double stated)
{
    // The finite test has to come first, because std::clamp hands NaN back unchanged. So 1.7 gives
    // 1, -0.2 gives 0, and NaN or either infinity gives 1.
    return std::isfinite(stated) ? std::clamp(stated, 0.0, 1.0) : 1.0;
}

// Each element a dictionary decoded by `decodeOne(element decoder)`.
template <typename T, typename DecodeOne>
Result<QList<T>> recordsIn(const PlistValue::Array &array, const QString &path, DecodeOne decodeOne)
{
    QList<T> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The index becomes part of the path, so an error names the exact record: the third
        // element of "frames" is "frames.2".
        const QString elementPath = path + u'.' + QString::number(i);
        const PlistDictionary *dictionary = array[i].toDictionary();
        if (!dictionary)
            return fail(mismatch(elementPath, "a keyed record"));
        KeyedDecoder decoder(*dictionary, elementPath);
        Result<T> record = decodeOne(*dictionary, decoder);
        if (!record)
            return fail(record.error());
        records.append(std::move(*record));
    }
    return records;
}

Result<KVPFile::LayerEntry> decodeLayerEntry(const PlistDictionary &dictionary, KeyedDecoder &decoder)
{
    KVPFile::LayerEntry entry;
    // The four fields are read without a check in between and failed() is asked once after them,
    // so nothing read here gets out before that check.
    entry.name = decoder.string(QStringLiteral("name"));
    entry.visible = decoder.boolean(QStringLiteral("visible"));
    entry.opacity = packageOpacity(decoder.real(QStringLiteral("opacity")));
    entry.png = decoder.data(QStringLiteral("png"));
    if (decoder.failed())
        return fail(*decoder.error());
    // arrayAt reports through its own result, not through the decoder, so its error needs a
    // separate check.
    const auto objects = arrayAt(dictionary, decoder, QStringLiteral("objects"), false);
    if (!objects)
        return fail(objects.error());
    // Without the key, entry.objects stays unset; an empty array makes it a present but empty
    // list. decodeLayers turns both into an empty list.
    if (*objects) {
        auto read = recordsIn<MarkObject>(**objects, decoder.pathTo(QStringLiteral("objects")),
                                          [](const PlistDictionary &, KeyedDecoder &inner) {
                                              return MarkObject::decode(inner);
                                          });
        if (!read)
            return fail(read.error());
        entry.objects = std::move(*read);
    }
    return entry;
}

Result<QList<KVPFile::LayerEntry>> decodeLayerEntries(const PlistDictionary &dictionary,
                                                      const KeyedDecoder &decoder)
{
    // The key is required, so a result without an error holds a non-null pointer, which the double
    // dereference below depends on.
    const auto array = arrayAt(dictionary, decoder, QStringLiteral("layers"), true);
    if (!array)
        return fail(array.error());
    return recordsIn<KVPFile::LayerEntry>(**array, decoder.pathTo(QStringLiteral("layers")), decodeLayerEntry);
}

Result<KVPFile::FrameEntry> decodeFrameEntry(const PlistDictionary &dictionary, KeyedDecoder &decoder)
{
    KVPFile::FrameEntry entry;
    // Scalars come before layers, so a frame without a delay or active layer fails before its
    // layer records are read. activeLayer stays as stored until read knows how many layers the
    // frame has.
    entry.delay = packageDelay(decoder.real(QStringLiteral("delay")));
    entry.activeLayer = decoder.integer(QStringLiteral("activeLayer"));
    if (decoder.failed())
        return fail(*decoder.error());
    auto layers = decodeLayerEntries(dictionary, decoder);
    if (!layers)
        return fail(layers.error());
    entry.layers = std::move(*layers);
    return entry;
}

PlistDictionary encodeLayerEntry(const KVPFile::LayerEntry &entry)
{
    PlistDictionary dictionary;
    dictionary.insert(QStringLiteral("name"), entry.name);
    dictionary.insert(QStringLiteral("visible"), entry.visible);
    dictionary.insert(QStringLiteral("opacity"), entry.opacity);
    dictionary.insert(QStringLiteral("png"), entry.png);
    // The key is left out rather than written empty, which suits the optional lookup in
    // decodeLayerEntry.
    if (entry.objects) {
        PlistValue::Array objects;
        objects.reserve(entry.objects->size());
        for (const MarkObject &object : *entry.objects)
            objects.append(KeyedEncoder::encode(object));
        dictionary.insert(QStringLiteral("objects"), objects);
    }
    return dictionary;
}

PlistValue::Array encodeLayerEntries(const QList<KVPFile::LayerEntry> &entries)
{
    PlistValue::Array array;
    array.reserve(entries.size());
    for (const KVPFile::LayerEntry &entry : entries)
        array.append(encodeLayerEntry(entry));
    return array;
}

int clampedIndex(std::int64_t index, qsizetype count)
{
    // With three layers, 7 becomes 2 and -1 becomes 0. For a count of 0 the inner max lifts the
    // upper bound from -1 to 0, since std::clamp needs its bounds in order. Clamping in 64 bits
    // before the cast keeps a huge stored index from wrapping.
    return int(std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, count - 1)));
}

// Layer entries of several frames encoded together, so every core has work.
Result<QList<QList<KVPFile::LayerEntry>>> encodeFrames(const QList<Frame> &frames)
{
    // One layer to compress. `layer` points into the caller's frames, which must stay put until
    // the jobs are done. `png` starts as a failure, so a job that never ran would count as an
    // error, not as an empty picture.
    struct Job {
        const LayerSnapshot *layer;
        Result<QByteArray> png = fail(ErrorCode::fileWriteUnknown);
    };
    std::vector<Job> jobs;
    for (const Frame &frame : frames)
        for (const LayerSnapshot &layer : frame.layers)
            jobs.push_back(Job{&layer});
    // All jobs exist before the threads start, so the vector no longer moves, and each call writes
    // only its own element. The results are read straight after, which relies on forEach returning
    // once the calls have ended.
    Filters::FilterThreads::forEach(int(jobs.size()), [&jobs](int i) { jobs[size_t(i)].png = encodeLayerPNG(jobs[size_t(i)].layer->pixels); });

    QList<QList<KVPFile::LayerEntry>> result;
    // Walks the jobs in the order they were queued, so both passes must visit frames and layers
    // alike. For frames of 2 and 3 layers, the first takes jobs 0 and 1 and the second jobs 2 to
    // 4.
    size_t next = 0;
    for (const Frame &frame : frames) {
        QList<KVPFile::LayerEntry> entries;
        for (const LayerSnapshot &layer : frame.layers) {
            Job &job = jobs[next++];
            if (!job.png)
                return fail(job.png.error());
            KVPFile::LayerEntry entry{layer.name, layer.visible, layer.opacity, std::move(*job.png), std::nullopt};
            if (!layer.objects.isEmpty())
                entry.objects = layer.objects;
            entries.append(std::move(entry));
        }
        result.append(std::move(entries));
    }
    return result;
}

// One layer's pixels on a width × height canvas.
std::optional<QImage> layerPixels(const QByteArray &bytes, int width, int height)
{
    // The picture should be canvas-sized; allow some room for one of another size, but never a
    // decode far beyond what the canvas can show.
    DecodeOptions options;
    // A 100 × 100 canvas still allows 16,777,216 pixels, while 30000 × 30000 allows 900,000,000.
    // The byte limit follows at four bytes per pixel, 67,108,864 for the smaller case.
    options.maxPixels = std::max<qint64>(qint64(width) * height, qint64(1) << 24);
    options.maxTotalBytes = options.maxPixels * 4;
    Result<DecodedPicture> decoded = decodePicture(bytes, options);
    if (!decoded || decoded->frames.isEmpty() || decoded->frames.first().image.isNull())
        return std::nullopt;
    QImage image = decoded->frames.first().image;
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.size() == QSize(width, height))
        return image;
    // Another size: at the canvas origin, the bottom-left corner, at its own size.
    QImage placed = Thumbnails::clearedBitmap(width, height);
    // A null bitmap, as from a failed allocation, has another size too, so the layer counts as
    // unreadable instead of being painted on nothing.
    if (placed.size() != QSize(width, height))
        return std::nullopt;
    QPainter painter(&placed);
    // Copies colour and alpha as they are instead of blending them with the bitmap.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // QPainter counts y downwards, so this offset puts the picture's last row on the canvas's last
    // row. On a canvas 100 high, a picture of 40 rows starts at y = 60, and one of 140 rows starts
    // at -40 and loses its top 40 rows.
    painter.drawImage(QPoint(0, height - image.height()), image);
    return placed;
}

} // namespace

PlistDictionary KVPFile::encode() const
{
    PlistDictionary dictionary;
    dictionary.insert(QStringLiteral("version"), PlistValue(qint64(version)));
    dictionary.insert(QStringLiteral("width"), PlistValue(qint64(width)));
    dictionary.insert(QStringLiteral("height"), PlistValue(qint64(height)));
    dictionary.insert(QStringLiteral("activeLayer"), PlistValue(qint64(activeLayer)));
    // Written even when empty, as it is with several frames, because decode requires this key.
    dictionary.insert(QStringLiteral("layers"), encodeLayerEntries(layers));
    if (frames) {
        PlistValue::Array array;
        for (const FrameEntry &frame : *frames) {
            PlistDictionary entry;
            entry.insert(QStringLiteral("delay"), frame.delay);
            entry.insert(QStringLiteral("activeLayer"), PlistValue(qint64(frame.activeLayer)));
            entry.insert(QStringLiteral("layers"), encodeLayerEntries(frame.layers));
            array.append(entry);
        }
        dictionary.insert(QStringLiteral("frames"), array);
    }
    if (activeFrame)
        dictionary.insert(QStringLiteral("activeFrame"), PlistValue(qint64(*activeFrame)));
    if (loopCount)
        dictionary.insert(QStringLiteral("loopCount"), PlistValue(qint64(*loopCount)));
    if (metadata)
        dictionary.insert(QStringLiteral("metadata"), *metadata);
    return dictionary;
}

Result<KVPFile> KVPFile::decode(const PlistDictionary &dictionary)
{
    KeyedDecoder decoder(dictionary);
    KVPFile file;
    file.version = decoder.integer(QStringLiteral("version"));
    file.width = decoder.integer(QStringLiteral("width"));
    file.height = decoder.integer(QStringLiteral("height"));
    file.activeLayer = decoder.integer(QStringLiteral("activeLayer"));
    if (decoder.failed())
        return fail(*decoder.error());
    // The key is required even if frames follow, but an empty array passes; read decides later
    // which lists make the picture and refuses an empty one there.
    auto layers = decodeLayerEntries(dictionary, decoder);
    if (!layers)
        return fail(layers.error());
    file.layers = std::move(*layers);
    const auto frames = arrayAt(dictionary, decoder, QStringLiteral("frames"), false);
    if (!frames)
        return fail(frames.error());
    if (*frames) {
        auto read = recordsIn<FrameEntry>(**frames, QStringLiteral("frames"), decodeFrameEntry);
        if (!read)
            return fail(read.error());
        file.frames = std::move(*read);
    }
    file.activeFrame = decoder.optionalInteger(QStringLiteral("activeFrame"));
    file.loopCount = decoder.optionalInteger(QStringLiteral("loopCount"));
    file.metadata = decoder.optionalData(QStringLiteral("metadata"));
    return decoder.finish(std::move(file));
}

Result<QList<KVPFile::LayerEntry>> KVPFile::encodeLayers(const Frame &frame)
{
    auto encoded = encodeFrames({frame});
    if (!encoded)
        return fail(encoded.error());
    return encoded->first();
}

Result<QList<LayerSnapshot>> KVPFile::decodeLayers(const QList<LayerEntry> &entries, int width, int height,
                                                   qint64 heldBitmaps)
{
    if (entries.isEmpty())
        return fail(corrupt());
    // One slot per entry, sized before the threads start. A slot left empty marks a layer that
    // could not be read, since the pieces have no other way to report it.
    std::vector<std::optional<QImage>> pixels(size_t(entries.size()));
    // The finished bitmaps of these layers count as held as well: 4 entries beside 6 bitmaps
    // already held give 10.
    const int atOnce = PictureBudget::concurrentDecodes(width, height, heldBitmaps + entries.size());
    // The pieces get plain values and pointers rather than references into this frame: the
    // thread sanitizer loses track of argument slots on the caller's stack. Each decodes on the
    // caller's lane and is called off with the caller's decodes.
    const DecodeLane lane = DecodeLaneScope::current();
    const std::shared_ptr<DecodeCancel> cancel = DecodeCancelScope::current();
    Filters::FilterThreads::forEach(
        int(entries.size()),
        [in = entries.constData(), out = pixels.data(), width, height, lane, cancel](int i) {
            const DecodeLaneScope laneScope(lane);
            const DecodeCancelScope cancelScope(cancel);
            out[i] = layerPixels(in[i].png, width, height);
        },
        atOnce);
    // Back on the calling thread, the slots are taken in entry order, so layer order does not
    // depend on which decode ended first. One empty slot fails the whole list.
    QList<LayerSnapshot> layers;
    layers.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!pixels[size_t(i)])
            return fail(corrupt());
        const LayerEntry &entry = entries[i];
        layers.append(LayerSnapshot{QUuid::createUuid(), entry.name, entry.visible, entry.opacity,
                                    std::move(*pixels[size_t(i)]), entry.objects.value_or(QList<MarkObject>())});
    }
    return layers;
}

Result<QByteArray> KVPFile::write(const CanvasSnapshot &snapshot, const std::optional<ImageMetadata> &metadata)
{
    // The frame index is proved valid here because it is used for a lookup below without another
    // test.
    if (snapshot.frames.isEmpty() || snapshot.activeFrame < 0 || snapshot.activeFrame >= snapshot.frames.size())
        return fail(writeFailure(QStringLiteral("it has no frame to write.")));
    if (snapshot.width < 1 || snapshot.height < 1 || snapshot.width > maxSide || snapshot.height > maxSide)
        return fail(writeFailure(QStringLiteral("a package holds pictures of at most %1 pixels on each side.")
                                     .arg(maxSide)));
    KVPFile file;
    file.width = snapshot.width;
    file.height = snapshot.height;
    // With several frames, read goes by each frame's own activeLayer and ignores this one.
    file.activeLayer = snapshot.frames[snapshot.activeFrame].activeIndex;
    auto encoded = encodeFrames(snapshot.frames);
    if (!encoded)
        return fail(encoded.error());
    if (snapshot.frames.size() == 1) {
        file.layers = std::move(encoded->first());
    } else {
        QList<FrameEntry> frames;
        for (qsizetype i = 0; i < snapshot.frames.size(); ++i)
            frames.append(FrameEntry{snapshot.frames[i].delay, snapshot.frames[i].activeIndex, std::move((*encoded)[i])});
        file.frames = std::move(frames);
        file.activeFrame = snapshot.activeFrame;
        file.loopCount = snapshot.loopCount;
    }
    if (metadata) {
        const QByteArray packet = metadata->toXmpPacket();
        if (!packet.isEmpty())
            file.metadata = packet;
    }
    return PlistValue(file.encode()).toBinary();
}

Error KVPFile::openingError(const Error &readError)
{
    if (PictureBudget::isTooLarge(readError))
        return readError;
    return Error::make(ErrorCode::fileReadCorrupt, QStringLiteral("The file couldn’t be opened because it is damaged."));
}

Result<KVPFile::Contents> KVPFile::read(const QByteArray &bytes)
{
    Result<PlistValue> root = PlistValue::fromBinary(bytes);
    if (!root)
        return fail(root.error());
    const PlistDictionary *dictionary = root->toDictionary();
    if (!dictionary)
        return fail(ErrorCode::typeMismatch,
                    QStringLiteral("The data couldn’t be read because it isn’t a keyed record."));
    Result<KVPFile> file = decode(*dictionary);
    if (!file)
        return fail(file.error());
    // Checked while still 64 bits wide: 4294967297 would turn into 1 if it were cast to int first.
    if (file->width < 1 || file->height < 1 || file->width > maxSide || file->height > maxSide)
        return fail(corrupt());
    const int width = int(file->width);
    const int height = int(file->height);

    // Which layer lists make the picture, checked whole before any layer is built: a small file
    // can declare a huge canvas and many layers.
    const bool framed = file->frames && !file->frames->isEmpty();
    // These point into `file`, so the record must not be changed or destroyed while the lists are
    // in use.
    QList<const QList<LayerEntry> *> lists;
    if (framed)
        for (const FrameEntry &frame : *file->frames)
            lists.append(&frame.layers);
    else
        lists.append(&file->layers);
    // Counts the layers of all frames together, since their bitmaps are all held at once: 3 frames
    // of 4 layers count as 12.
    qint64 layerCount = 0;
    for (const QList<LayerEntry> *list : lists) {
        if (list->isEmpty())
            return fail(corrupt());
        layerCount += list->size();
    }
    // A picture beyond the canvas limits is reported as corrupt, one beyond the memory budget with
    // the budget's own error. With this order, a picture that breaks both counts as corrupt.
    if (!CanvasLimits::allowsPicture(width, height, layerCount))
        return fail(corrupt());
    if (!PictureBudget::allows(width, height, layerCount))
        return fail(PictureBudget::tooLarge(width, height));

    Contents contents;
    CanvasSnapshot &snapshot = contents.snapshot;
    snapshot.width = width;
    snapshot.height = height;
    // Bitmaps already built for earlier frames, which decodeLayers needs to decide how many
    // decodes run at once. With frames of 2, 3 and 1 layers the calls get 0, 2 and 5.
    qint64 held = 0;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        auto layers = decodeLayers(*lists[i], width, height, held);
        held += lists[i]->size();
        if (!layers)
            return fail(layers.error());
        Frame frame;
        frame.id = QUuid::createUuid();
        // A package without frames stores no delay, so its one frame gets 0.1, the same as
        // FrameEntry's default.
        frame.delay = framed ? (*file->frames)[i].delay : 0.1;
        frame.activeIndex = clampedIndex(framed ? (*file->frames)[i].activeLayer : file->activeLayer, layers->size());
        frame.layers = std::move(*layers);
        snapshot.frames.append(std::move(frame));
    }
    // The canvas model clamps the active frame; keep the value an int can hold meanwhile.
    snapshot.activeFrame = int(std::clamp<std::int64_t>(file->activeFrame.value_or(0), INT32_MIN, INT32_MAX));
    // A negative count becomes 0, and 5,000,000,000 becomes 2,147,483,647.
    snapshot.loopCount = int(std::clamp<std::int64_t>(file->loopCount.value_or(0), 0, INT32_MAX));
    // The packet is outside bytes as the layers are: it is parsed where they are decoded.
    if (file->metadata)
        contents.metadata = readXmpPacket(*file->metadata);
    return contents;
}
