#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One entry of the program's table of type identifiers: what a file type is called, what it
// conforms to, its file-name extensions and its MIME type. The table is fixed and built once;
// look-ups are plain string equality of the identifier (extensions and MIME types are compared
// case-insensitively).
struct ContentType {
    QString identifier;
    QStringList parents;            // direct conformance, e.g. public.jpeg -> public.image
    QString preferredExtension;     // empty when the type has none
    QStringList extensions;         // every extension, the preferred one first
    QString mimeType;               // empty when none
    QString description;            // the type's own description ("JPEG image")

    bool operator==(const ContentType &) const = default;

    // The entry of the table for an identifier, extension or MIME type; none when unknown.
    static std::optional<ContentType> fromIdentifier(const QString &identifier);
    static std::optional<ContentType> fromExtension(const QString &extension);
    static std::optional<ContentType> fromMimeType(const QString &mimeType);
    // Every entry of the table, in its order.
    static const QList<ContentType> &all();

    // True when this type is `identifier` or conforms to it through its parents.
    bool conformsTo(const QString &identifier) const;
};
