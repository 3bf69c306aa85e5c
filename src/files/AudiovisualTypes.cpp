/*
 * Decides which files count as videos and which of those can be played, two separate questions.
 * Extensions are looked up in the picture type table and then in a container list kept here, and
 * the resulting type is tested for conformance to movie or video. Playability also needs a set of
 * identifiers, filtered once by the demuxers FFmpeg offers and kept for the life of the process. A
 * container can therefore be recognised as a video and still be refused for playing.
 */
#include "files/AudiovisualTypes.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/media/VideoReading.h"

#include <QList>

#include <utility>

namespace {

const QString movie = QStringLiteral("public.movie");
const QString video = QStringLiteral("public.video");

// Containers beyond the picture type table, each a movie.
const QList<ContentType> &videoContainers()
{
    static const QList<ContentType> types = [] {
        QList<ContentType> list;
        // Extensions must be given in lower case and without a dot, because the lookup compares
        // them with a lower-cased name. The first one becomes the preferred one: "mpg" for MPEG
        // movies.
        auto add = [&list](const char *identifier, QStringList extensions, const char *mime, const char *description) {
            ContentType type;
            type.identifier = QString::fromLatin1(identifier);
            type.parents = {movie};
            type.extensions = std::move(extensions);
            // Reads the type's own list, as the parameter has just been moved from.
            type.preferredExtension = type.extensions.first();
            type.mimeType = QString::fromLatin1(mime);
            type.description = QString::fromLatin1(description);
            list.append(type);
        };
        add("com.apple.m4v-video", {QStringLiteral("m4v")}, "video/x-m4v", "MPEG-4 video");
        add("org.matroska.mkv", {QStringLiteral("mkv")}, "video/x-matroska", "Matroska video");
        add("org.webmproject.webm", {QStringLiteral("webm")}, "video/webm", "WebM video");
        add("public.avi", {QStringLiteral("avi")}, "video/x-msvideo", "AVI movie");
        add("public.mpeg", {QStringLiteral("mpg"), QStringLiteral("mpeg")}, "video/mpeg", "MPEG movie");
        // Listed so that "ts" and "m2ts" are known as videos, though the playable table below
        // leaves the type out.
        add("public.mpeg-2-transport-stream", {QStringLiteral("ts"), QStringLiteral("m2ts")}, "video/mp2t",
            "MPEG-2 transport stream");
        add("public.3gpp", {QStringLiteral("3gp")}, "video/3gpp", "3GPP movie");
        add("org.xiph.ogv", {QStringLiteral("ogv")}, "video/ogg", "Ogg video");
        return list;
    }();
    return types;
}

} // namespace

const QSet<QString> &audiovisualTypeSet()
{
    // Each container with the FFmpeg demuxer that measures it. The media player plays these
    // through GStreamer's base and good plugins (Ogg, QuickTime, Matroska, AVI demuxers) with
    // libav's decoders. MPEG transport and program streams are left out: their demuxers are in
    // the bad plugins, and even with those the player reports no length for a transport stream
    // and positions that do not start at 0.
    static const QSet<QString> set = [] {
        static const std::pair<const char *, const char *> playable[] = {
            {"public.mpeg-4", "mp4"},           {"com.apple.quicktime-movie", "mov"},
            {"com.apple.m4v-video", "mp4"},     {"org.matroska.mkv", "matroska"},
            {"org.webmproject.webm", "webm"},   {"public.avi", "avi"},
            {"public.3gpp", "3gp"},             {"org.xiph.ogv", "ogg"},
        };
        // A container whose demuxer is absent is dropped here: without "matroska", mkv files are
        // still named as videos but not reported as playable.
        QSet<QString> identifiers;
        for (const auto &[identifier, demuxer] : playable)
            if (canDemuxVideo(demuxer))
                identifiers.insert(QString::fromLatin1(identifier));
        return identifiers;
    }();
    return set;
}

QStringList playableVideoMimeTypes()
{
    QStringList mimes;
    // Works on its own list, so appending the containers leaves the type table unchanged.
    QList<ContentType> candidates = ContentType::all();
    candidates += videoContainers();
    for (const ContentType &type : candidates)
        if (!type.mimeType.isEmpty() && isPlayableVideoType(type))
            mimes.append(type.mimeType);
    // Sorting makes the order independent of the two sources; types that share a MIME type are
    // then reduced to one entry.
    mimes.sort();
    mimes.removeDuplicates();
    return mimes;
}

std::optional<ContentType> contentTypeForExtension(const QString &extension)
{
    if (extension.isEmpty())
        return std::nullopt;
    if (auto type = ContentType::fromExtension(extension))
        return type;
    // The container list holds lower-case extensions only, so "MKV" has to become "mkv" to match.
    const QString lower = extension.toLower();
    for (const ContentType &type : videoContainers())
        if (type.extensions.contains(lower))
            return type;
    return std::nullopt;
}

// Never touches the playable set: "ts" gives true here, while isPlayableVideoType refuses its
// type.
bool namesVideo(const QString &extension)
{
    const std::optional<ContentType> type = contentTypeForExtension(extension);
    return type && (type->conformsTo(movie) || type->conformsTo(video));
}

bool isPlayableVideoType(const std::optional<ContentType> &type)
{
    if (!type || !(type->conformsTo(movie) || type->conformsTo(video)))
        return false;
    // Settles the listed containers directly; the loop below is for types that are merely derived
    // from one of them.
    if (audiovisualTypeSet().contains(type->identifier))
        return true;
    // A type derived from QuickTime, for instance, passes through its parent if the "mov" demuxer
    // is present. An MPEG program stream has only the general movie type as its parent, matches no
    // identifier in the set, and ends at false.
    for (const QString &identifier : audiovisualTypeSet()) {
        std::optional<ContentType> known = ContentType::fromIdentifier(identifier);
        // Supplies the containers defined in this file; where both sources know an identifier,
        // this entry replaces the table's.
        for (const ContentType &container : videoContainers())
            if (container.identifier == identifier)
                known = container;
        if (known && known->conformsTo(movie) && type->conformsTo(identifier))
            return true;
    }
    return false;
}

bool includeVideosSetting()
{
    return ToolSettings::sharedDefaults()->objectBool(QStringLiteral("LMIncludeVideos")).value_or(true);
}
