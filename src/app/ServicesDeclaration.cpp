/*
 * Turns one constant table into the plist list that describes the program's file-manager services,
 * and answers questions about their verbs. program() writes a dictionary per row, verbOf() reads
 * the verb back out of such a dictionary, and isVerb() checks a verb against the same rows, so a
 * row added to the table reaches both sides.
 */
#include "app/ServicesDeclaration.h"

namespace {

struct Declared {
    const char *message;
    const char *title;
    const char *verb;
};

constexpr Declared declared[] = {
    {"openFiles", "Open in Kolvane", "open"},
    {"newBlankImage", "New Kolvane Picture in This Folder", "new-blank"},
    {"previewFiles", "Preview in Kolvane", "preview"},
    {"newFromImage", "New Kolvane Picture from Clipboard", "new-from-image"},
};

} // namespace

namespace ServicesDeclaration {

PlistValue program()
{
    PlistValue::Array list;
    for (const Declared &d : declared) {
        PlistDictionary item;
        item.insert(QStringLiteral("default"), QString::fromUtf8(d.title));
        PlistDictionary entry;
        entry.insert(QStringLiteral("NSMessage"), QString::fromUtf8(d.message));
        entry.insert(QStringLiteral("NSMenuItem"), item);
        entry.insert(QStringLiteral("KolvaneVerb"), QString::fromUtf8(d.verb));
        list.append(entry);
    }
    return list;
}

QString verbOf(const PlistDictionary &entry)
{
    const PlistValue *verb = entry.find(QStringLiteral("KolvaneVerb"));
    // A missing key and a value that gives no string both end as an empty string, which isVerb()
    // turns down because no row has one.
    return verb ? verb->toString().value_or(QString()) : QString();
}

bool isVerb(const QString &verb)
{
    for (const Declared &d : declared)
        if (verb == QLatin1String(d.verb))
            return true;
    return false;
}

} // namespace ServicesDeclaration
