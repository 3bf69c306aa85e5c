#pragma once

#include "platform/PlistValue.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <optional>

class KeyedEncoder;

// A record that writes itself into a keyed container.
template <typename T>
concept KeyedEncodable = requires(const T &value, KeyedEncoder &encoder) { value.encode(encoder); };

// Writes one record as a property-list dictionary, keys in the order they are put (records put
// them in declaration order). Optional fields are left out when absent, never written as a
// placeholder.
class KeyedEncoder {
public:
    void putBool(const QString &key, bool value);
    void putInteger(const QString &key, std::int64_t value);
    void putReal(const QString &key, double value);
    void putString(const QString &key, const QString &value);
    void putData(const QString &key, const QByteArray &value);
    void putPoint(const QString &key, QPointF value);  // array of two reals, x then y
    void putUuid(const QString &key, const QUuid &value);  // 36 characters, upper case
    void putDictionary(const QString &key, const PlistDictionary &value);

    // An enumeration with text raw values, written as its raw value.
    template <typename E>
        requires std::is_enum_v<E>
    void putEnum(const QString &key, E value) { putString(key, rawValue(value)); }

    template <KeyedEncodable T>
    void putNested(const QString &key, const T &value) { putDictionary(key, encode(value)); }

    const PlistDictionary &dictionary() const { return m_dictionary; }

    template <KeyedEncodable T>
    static PlistDictionary encode(const T &value)
    {
        KeyedEncoder encoder;
        value.encode(encoder);
        return encoder.m_dictionary;
    }

private:
    PlistDictionary m_dictionary;
};

// The canonical text of a UUID: 36 characters with hyphens, upper-case digits.
QString canonicalUuidString(const QUuid &uuid);
