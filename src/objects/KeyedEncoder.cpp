/*
 * Collects the fields of one record in a property-list dictionary, as the counterpart of
 * KeyedDecoder. The parameter type of each put method settles which kind of PlistValue is stored,
 * and UUIDs go in as text through putString().
 */
#include "objects/KeyedEncoder.h"

QString canonicalUuidString(const QUuid &uuid)
{
    // QUuid writes its digits in lower case, hence the conversion; uuid() in the decoder reads
    // both.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

void KeyedEncoder::putBool(const QString &key, bool value)
{
    m_dictionary.insert(key, PlistValue(value));
}

void KeyedEncoder::putInteger(const QString &key, std::int64_t value)
{
    m_dictionary.insert(key, PlistValue(value));
}

void KeyedEncoder::putReal(const QString &key, double value)
{
    m_dictionary.insert(key, PlistValue(value));
}

void KeyedEncoder::putString(const QString &key, const QString &value)
{
    m_dictionary.insert(key, PlistValue(value));
}

void KeyedEncoder::putData(const QString &key, const QByteArray &value)
{
    m_dictionary.insert(key, PlistValue(value));
}

void KeyedEncoder::putPoint(const QString &key, QPointF value)
{
    // Order and count must match optionalPoint(), which takes item 0 as x and refuses any length
    // but two.
    m_dictionary.insert(key, PlistValue(PlistValue::Array{PlistValue(value.x()), PlistValue(value.y())}));
}

void KeyedEncoder::putUuid(const QString &key, const QUuid &value)
{
    putString(key, canonicalUuidString(value));
}

void KeyedEncoder::putDictionary(const QString &key, const PlistDictionary &value)
{
    m_dictionary.insert(key, PlistValue(value));
}
