#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

class PlistValue;

// A dictionary that keeps its keys in insertion order, so records are written with their keys
// in declaration order (the binary format keeps whatever order it is given). Copies share
// their values until one side changes them (copy on write), so copying a large tree is cheap.
class PlistDictionary {
public:
    PlistDictionary() = default;

    // Sets the value; a new key goes to the end, an existing key keeps its place.
    void insert(const QString &key, PlistValue value);
    bool remove(const QString &key);
    bool contains(const QString &key) const;
    const PlistValue *find(const QString &key) const;  // null when absent
    PlistValue *find(const QString &key);
    const QList<QString> &keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }

    bool operator==(const PlistDictionary &other) const;  // same keys and values, order ignored

private:
    std::shared_ptr<PlistValue> &detached(const QString &key);

    QList<QString> m_keys;
    QHash<QString, std::shared_ptr<PlistValue>> m_values;
};

// One node of a property list: the value tree behind binary property-list files (layer
// packages, stamps, the defaults store). Conversion to and from "bplist00" goes through libplist.
class PlistValue {
public:
    enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = QList<PlistValue>;

    PlistValue();  // an empty dictionary
    PlistValue(bool value);
    PlistValue(int value);
    PlistValue(long value);       // std::int64_t on this platform
    PlistValue(long long value);  // qint64, qsizetype
    PlistValue(double value);
    PlistValue(const QString &value);
    PlistValue(const char *utf8) = delete;  // say QStringLiteral, so a text never turns into a Boolean
    PlistValue(const QByteArray &value);
    PlistValue(const QDateTime &value);
    PlistValue(const Array &value);
    PlistValue(const PlistDictionary &value);

    Type type() const;
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed reads: none when the node is of another type. toReal also reads an integer
    // (a size written as 24 reads as 24.0); toInteger reads only integers.
    std::optional<bool> toBoolean() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<QString> toString() const;
    std::optional<QByteArray> toData() const;
    std::optional<QDateTime> toDate() const;
    const Array *toArray() const;
    Array *toArray();
    const PlistDictionary *toDictionary() const;
    PlistDictionary *toDictionary();

    bool operator==(const PlistValue &other) const;

    // "bplist00" bytes of this tree. Fails (unsupported) only for what libplist 2.2 cannot
    // write: a text or key holding a NUL character, or an invalid date.
    Result<QByteArray> toBinary() const;
    // Parses a binary property list. Anything that is not one ("bplist00" bytes that libplist
    // reads completely), nesting deeper than maxDepth, an integer beyond the signed 64-bit
    // range, a UID or other types this tree has no place for, is dataCorrupted.
    static Result<PlistValue> fromBinary(const QByteArray &bytes);
    static constexpr int maxDepth = 256;

private:
    using Storage = std::variant<bool, std::int64_t, double, QString, QByteArray, QDateTime,
                                 Array, PlistDictionary>;
    Storage m_value;
};
