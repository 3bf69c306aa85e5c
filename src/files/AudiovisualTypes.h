#pragma once

#include "platform/codec/ContentType.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The video files the program plays (through FFmpeg and the media player). The picture type
// table knows MPEG-4 and QuickTime movies only; the other containers are listed here.

// The type identifiers of every video container we can open, built once.
const QSet<QString> &audiovisualTypeSet();

// The MIME types of the video files we play, sorted, each once: what desktop entries and file
// manager menus offer the program for.
QStringList playableVideoMimeTypes();

// The content type a file name's extension gives: the picture type table first, then the video
// containers. None for an unknown extension or none at all.
std::optional<ContentType> contentTypeForExtension(const QString &extension);

// Whether the extension names a movie or video type, without asking FFmpeg whether it demuxes
// it (which loads FFmpeg): cheap enough for the first moments of a start.
bool namesVideo(const QString &extension);

// False without a type. Otherwise the type must conform to movie or video, and then it is
// playable when its identifier is one we open, or when it conforms to one of those that is a
// movie type.
bool isPlayableVideoType(const std::optional<ContentType> &type);

// Whether listings take in videos: the Boolean stored under "LMIncludeVideos" in the settings'
// defaults store, read from the store itself (not through the settings object, which lives on
// the main thread); true when the key is absent or holds anything else. Any thread.
bool includeVideosSetting();
