#pragma once

#include <QList>
#include <QString>

#include <optional>

// A metadata field the Info tab knows by name. Its identity is its path.
struct MetadataField {
    QString title;  // shown in the Info tab
    QString path;   // XMP path, e.g. "dc:title"
    QString hint;   // placeholder text of the input field

    // The 15 known fields, in the order the Info tab lists them.
    static const QList<MetadataField> &known();
    // The known field at `path`, if any.
    static std::optional<MetadataField> knownField(const QString &path);
    // The position of `path` in known(), or -1.
    static int knownIndex(const QString &path);

    bool operator==(const MetadataField &) const = default;
};
