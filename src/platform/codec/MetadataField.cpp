/*
 * Holds the fixed table of named fields and finds entries in it by path, with knownField resting
 * on knownIndex and both on the one list from known().
 */
#include "platform/codec/MetadataField.h"

const QList<MetadataField> &MetadataField::known()
{
    // Built once on first use and then shared, so references to the list stay valid for the rest
    // of the run. The row order also decides how metadataItems sorts, so moving a row here moves
    // the field in the listing.
    static const QList<MetadataField> fields = {
        {QStringLiteral("Title"), QStringLiteral("dc:title"), QStringLiteral("Sunset over the bay")},
        {QStringLiteral("Caption"), QStringLiteral("dc:description"), QStringLiteral("What the picture shows")},
        {QStringLiteral("Author"), QStringLiteral("dc:creator"), QStringLiteral("Separate several names with ;")},
        {QStringLiteral("Copyright"), QStringLiteral("dc:rights"), QStringLiteral("© 2026 Your Name")},
        {QStringLiteral("Keywords"), QStringLiteral("dc:subject"), QStringLiteral("Separate keywords with ;")},
        {QStringLiteral("Headline"), QStringLiteral("photoshop:Headline"), QStringLiteral("Short headline")},
        {QStringLiteral("Credit"), QStringLiteral("photoshop:Credit"), QStringLiteral("Who to credit")},
        {QStringLiteral("City"), QStringLiteral("photoshop:City"), QStringLiteral("City")},
        {QStringLiteral("Country"), QStringLiteral("photoshop:Country"), QStringLiteral("Country")},
        {QStringLiteral("Rating"), QStringLiteral("xmp:Rating"), QStringLiteral("0 to 5")},
        {QStringLiteral("Date Taken"), QStringLiteral("photoshop:DateCreated"), QStringLiteral("2026-12-10T14:30:00")},
        {QStringLiteral("Camera Make"), QStringLiteral("tiff:Make"), QStringLiteral("Camera maker")},
        {QStringLiteral("Camera Model"), QStringLiteral("tiff:Model"), QStringLiteral("Camera model")},
        {QStringLiteral("Latitude"), QStringLiteral("exif:GPSLatitude"), QStringLiteral("37.7750 (south is negative)")},
        {QStringLiteral("Longitude"), QStringLiteral("exif:GPSLongitude"), QStringLiteral("-122.4183 (west is negative)")},
    };
    return fields;
}

// Scans from the front with an exact, case-sensitive comparison: "dc:title" gives 0, "xmp:Rating"
// gives 9 and "DC:title" gives -1.
int MetadataField::knownIndex(const QString &path)
{
    const QList<MetadataField> &fields = known();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].path == path)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<MetadataField> MetadataField::knownField(const QString &path)
{
    const int index = knownIndex(path);
    if (index < 0)
        return std::nullopt;
    // The caller gets a copy and can change it without touching the shared table.
    return known()[index];
}
