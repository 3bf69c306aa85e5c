#include "platform/codec/ImageMetadata.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/XmpEnvironment.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace metadata_detail {

namespace {

// Prefixes the library spells differently from the XMP specifications.
struct PrefixAlias {
    const char *library;
    const char *path;
};
constexpr PrefixAlias prefixAliases[] = {
    {"iptc", "Iptc4xmpCore"},
    {"iptcExt", "Iptc4xmpExt"},
};

}  // namespace

std::string topLevelKey(const std::string &key)
{
    // "Xmp." + prefix + "." + name, where name ends at the first array index or struct field.
    const auto second = key.find('.', 4);
    if (second == std::string::npos)
        return key;
    const auto end = key.find_first_of("[/", second + 1);
    return end == std::string::npos ? key : key.substr(0, end);
}

QString pathForKey(const std::string &topKey)
{
    const auto second = topKey.find('.', 4);
    if (topKey.rfind("Xmp.", 0) != 0 || second == std::string::npos)
        return QString::fromStdString(topKey);
    std::string prefix = topKey.substr(4, second - 4);
    for (const auto &alias : prefixAliases) {
        if (prefix == alias.library)
            prefix = alias.path;
    }
    return QString::fromStdString(prefix) + QLatin1Char(':')
        + QString::fromStdString(topKey.substr(second + 1));
}

std::optional<std::string> keyForPath(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= path.size())
        return std::nullopt;
    std::string prefix = path.left(colon).toStdString();
    const std::string name = path.mid(colon + 1).toStdString();
    if (name.find_first_of(":[]/.?@ ") != std::string::npos)
        return std::nullopt;
    for (const auto &alias : prefixAliases) {
        if (prefix == alias.path)
            prefix = alias.library;
    }
    try {
        // Throws for a prefix the library does not know.
        if (Exiv2::XmpProperties::ns(prefix).empty())
            return std::nullopt;
        return Exiv2::XmpKey(prefix, name).key();
    } catch (...) {
        return std::nullopt;
    }
}

Exiv2::XmpData regrouped(const Exiv2::XmpData &data)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Exiv2::Xmpdatum *>> groups;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string top = topLevelKey(it->key());
        auto [slot, inserted] = groups.try_emplace(top);
        if (inserted)
            order.push_back(top);
        slot->second.push_back(&*it);
    }
    Exiv2::XmpData out;
    for (const auto &top : order) {
        for (const Exiv2::Xmpdatum *datum : groups[top])
            out.add(*datum);
    }
    return out;
}

}  // namespace metadata_detail

namespace {

using Canonical = std::vector<std::tuple<std::string, int, int, int, std::vector<std::string>>>;

Canonical canonical(const Exiv2::XmpData &data)
{
    Canonical out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const Exiv2::Value &value = it->value();
        int arrayType = 0;
        int structType = 0;
        std::vector<std::string> parts;
        if (const auto *xmp = dynamic_cast<const Exiv2::XmpValue *>(&value)) {
            arrayType = static_cast<int>(xmp->xmpArrayType());
            structType = static_cast<int>(xmp->xmpStruct());
        }
        if (const auto *text = dynamic_cast<const Exiv2::XmpTextValue *>(&value)) {
            parts.push_back(text->value_);
        } else if (const auto *array = dynamic_cast<const Exiv2::XmpArrayValue *>(&value)) {
            for (long i = 0; i < array->count(); ++i)
                parts.push_back(array->toString(i));
        } else if (const auto *alt = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
            for (const auto &[lang, text] : alt->value_) {
                parts.push_back(lang);
                parts.push_back(text);
            }
        } else {
            parts.push_back(value.toString());
        }
        out.emplace_back(it->key(), static_cast<int>(value.typeId()), arrayType, structType,
                         std::move(parts));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::get<0>(a) < std::get<0>(b);
    });
    return out;
}

}  // namespace

ImageMetadata::ImageMetadata(std::shared_ptr<const Exiv2::XmpData> data) : data_(std::move(data)) {}

std::optional<ImageMetadata> ImageMetadata::fromXmpData(const Exiv2::XmpData &data)
{
    ensureXmpEnvironment();
    try {
        auto copy = std::make_shared<Exiv2::XmpData>(metadata_detail::regrouped(data));
        if (copy->empty())
            return std::nullopt;
        return ImageMetadata(std::move(copy));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> ImageMetadata::fromXmpPacket(const QByteArray &packet)
{
    ensureXmpEnvironment();
    if (packet.trimmed().isEmpty())
        return std::nullopt;
    try {
        ScopedCNumericLocale cLocale;
        Exiv2::XmpData data;
        if (Exiv2::XmpParser::decode(data, packet.toStdString()) != 0)
            return std::nullopt;
        return fromXmpData(data);
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray ImageMetadata::toXmpPacket() const
{
    ensureXmpEnvironment();
    try {
        ScopedCNumericLocale cLocale;
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, *data_) != 0)
            return {};
        return QByteArray::fromStdString(packet);
    } catch (...) {
        return {};
    }
}

QStringList ImageMetadata::topLevelPaths() const
{
    QStringList paths;
    std::string last;
    for (auto it = data_->begin(); it != data_->end(); ++it) {
        std::string top = metadata_detail::topLevelKey(it->key());
        if (top == last)
            continue;
        paths.append(metadata_detail::pathForKey(top));
        last = std::move(top);
    }
    return paths;
}

bool ImageMetadata::hasTag(const QString &path) const
{
    return topLevelPaths().contains(path);
}

const Exiv2::XmpData &ImageMetadata::xmpData() const
{
    return *data_;
}

bool ImageMetadata::operator==(const ImageMetadata &other) const
{
    if (data_ == other.data_)
        return true;
    try {
        return canonical(*data_) == canonical(*other.data_);
    } catch (...) {
        return false;
    }
}
