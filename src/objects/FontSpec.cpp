/*
 * Finds the default font family and compares, writes and reads font records. The family lookup
 * depends on whether a GUI application exists, and is done once and kept from then on.
 */
#include "objects/FontSpec.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/TextEngine.h"
#include "objects/TextEquivalence.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <mutex>

QString FontSpec::defaultFamily()
{
    static const QString asked = QStringLiteral("Helvetica Neue");
    // Returning before `answered` is initialised keeps an early call from fixing the fallback name
    // for the rest of the run.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return asked;
    static const QString answered = [] {
        // The lock is taken only while the stored answer is being worked out; later calls just
        // read it.
        std::lock_guard lock(TextEngine::fontLookupLock());
        const QString family = QFontInfo(QFont(asked)).family();
        return family.isEmpty() ? asked : family;
    }();
    return answered;
}

bool FontSpec::operator==(const FontSpec &other) const
{
    // Sizes must match exactly, with no tolerance.
    return canonicallyEqual(family, other.family) && size == other.size && bold == other.bold
        && italic == other.italic;
}

void FontSpec::encode(KeyedEncoder &encoder) const
{
    encoder.putString(QStringLiteral("family"), family);
    encoder.putReal(QStringLiteral("size"), size);
    encoder.putBool(QStringLiteral("bold"), bold);
    encoder.putBool(QStringLiteral("italic"), italic);
}

Result<FontSpec> FontSpec::decode(KeyedDecoder &decoder)
{
    FontSpec font{
        .family = decoder.string(QStringLiteral("family")),
        .size = decoder.real(QStringLiteral("size")),
        .bold = decoder.boolean(QStringLiteral("bold")),
        .italic = decoder.boolean(QStringLiteral("italic")),
    };
    return decoder.finish(std::move(font));
}
