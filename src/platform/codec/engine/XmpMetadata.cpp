/*
 * Translates between Exiv2's flat list of XMP entries and the codec's own metadata model. A packet
 * is decoded, its custom prefix is put right and its entries are regrouped into an ImageMetadata;
 * on request the entries of one property are gathered, built into a tree and turned into a
 * MetadataTag. Keys in the library's form and "prefix:name" paths are converted in both
 * directions. Exceptions from the library are caught at the entry points and become empty results.
 * Grouping relies on the entries of a property standing side by side, which the regrouping
 * provides.
 */
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/XmpEnvironment.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <tuple>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace metadata_detail {

namespace {

// Prefixes the library spells differently from the XMP standard.
struct PrefixAlias {
    // The prefix inside the library's keys; `path` is the one used in our "prefix:name" paths.
    const char *library;
    const char *path;
};
constexpr PrefixAlias prefixAliases[] = {
    {"iptc", "Iptc4xmpCore"},
    {"iptcExt", "Iptc4xmpExt"},
};

}  // namespace

// Cuts a key down to the property that holds it: "Xmp.iptcExt.LocationShown[1]/iptcExt:City"
// becomes "Xmp.iptcExt.LocationShown". The search starts at 4 to skip the dot of "Xmp."; a key
// without a second dot comes back unchanged.
std::string topLevelKey(const std::string &key)
{
    // "Xmp." + prefix + "." + name, where name ends at the first array index or struct field.
    const auto second = key.find('.', 4);
    if (second == std::string::npos)
        return key;
    const auto end = key.find_first_of("[/", second + 1);
    return end == std::string::npos ? key : key.substr(0, end);
}

// Turns "iptc" into "Iptc4xmpCore"; prefixes outside the alias table pass through as they are.
QString displayPrefix(const std::string &libraryPrefix)
{
    for (const auto &alias : prefixAliases) {
        if (libraryPrefix == alias.library)
            return QString::fromLatin1(alias.path);
    }
    return QString::fromStdString(libraryPrefix);
}

// Expects a top-level key: in "Xmp.iptc.CountryCode" the second dot is at 8, so the 4 characters
// from 4 are the prefix and the result is "Iptc4xmpCore:CountryCode". A key of another form is
// returned as it is.
QString pathForKey(const std::string &topKey)
{
    const auto second = topKey.find('.', 4);
    if (topKey.rfind("Xmp.", 0) != 0 || second == std::string::npos)
        return QString::fromStdString(topKey);
    return displayPrefix(topKey.substr(4, second - 4)) + QLatin1Char(':')
        + QString::fromStdString(topKey.substr(second + 1));
}

// The reverse of pathForKey: "Iptc4xmpCore:CountryCode" gives "Xmp.iptc.CountryCode". None means
// that the path is malformed or its prefix is not registered.
std::optional<std::string> keyForPath(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    // Refuses a missing colon, an empty prefix and an empty name.
    if (colon <= 0 || colon + 1 >= path.size())
        return std::nullopt;
    std::string prefix = path.left(colon).toStdString();
    const std::string name = path.mid(colon + 1).toStdString();
    // These characters mark array items, fields and qualifiers, so "dc:title[1]" is refused and
    // only top-level properties get a key.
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

// Makes our prefix stand for our namespace again when the library has it registered for another
// URI. That other namespace moves to a numbered prefix and its entries are renamed to match.
// Changes the library's global registry, so it belongs under the toolkit lock.
void keepCustomPrefix(Exiv2::XmpData &parsed)
{
    const std::string ours = customNamespaceURI.toStdString();
    const std::string prefix = customNamespacePrefix.toStdString();
    std::string current;
    try {
        current = Exiv2::XmpProperties::ns(prefix);
    } catch (...) {
    }
    if (current == ours)
        return;

    // An unknown prefix makes the lookup throw, which here is the good case: the name can be
    // taken.
    auto isFree = [](const std::string &candidate) {
        try {
            return Exiv2::XmpProperties::ns(candidate).empty();
        } catch (...) {
            return true;
        }
    };
    // Tries the prefix with 1, 2 and so on up to 9999. It stays empty if they are all taken.
    std::string fresh;
    for (int i = 1; i < 10000 && fresh.empty(); ++i) {
        const std::string candidate = prefix + std::to_string(i);
        if (isFree(candidate))
            fresh = candidate;
    }
    Exiv2::XmpProperties::registerNs(ours, prefix);
    // With no other namespace to move, or no name to move it to, the entries keep their keys.
    if (current.empty() || fresh.empty())
        return;
    Exiv2::XmpProperties::registerNs(current, fresh);

    const std::string from = "Xmp." + prefix + ".";
    const std::string to = "Xmp." + fresh + ".";
    Exiv2::XmpData renamed;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const std::string key = it->key();
        // The dot at the end of `from` keeps longer prefixes that merely begin with ours from
        // matching. If the prefix were "ns", "Xmp.ns.A" would become "Xmp.ns1.A".
        if (key.compare(0, from.size(), from) == 0) {
            renamed.add(Exiv2::XmpKey(to + key.substr(from.size())), &it->value());
        } else {
            renamed.add(*it);
        }
    }
    parsed = renamed;
}

// Brings the entries of each top-level property together without changing their order within it:
// A, B, A[1] becomes A, A[1], B. groupsOf and topLevelPaths compare neighbours only and would
// otherwise report A twice.
Exiv2::XmpData regrouped(const Exiv2::XmpData &data)
{
    // The map sorts by key, so the order of first appearance is kept here.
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

using Group = std::vector<const Exiv2::Xmpdatum *>;

// Takes the library's spelling of the prefix, not the one from displayPrefix. An unknown prefix
// gives an empty string.
QString namespaceOf(const std::string &libraryPrefix)
{
    try {
        return QString::fromStdString(Exiv2::XmpProperties::ns(libraryPrefix));
    } catch (...) {
        return {};
    }
}

// The datums of one top-level property as a tree of steps: "[2]" for array items,
// "/pfx:Name" for structure fields. Built in one pass, so huge arrays stay cheap.
struct Node {
    // Borrowed from the XmpData, which must outlive the tree. Null when only deeper entries
    // mention this step.
    const Exiv2::Xmpdatum *own = nullptr;
    // Owns the subtrees, in the order they were first seen; that order becomes the order of the
    // array items.
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
    // Maps a step to its position in `children`, so finding an item does not mean scanning the
    // whole array.
    std::unordered_map<std::string, std::size_t> index;
};

// Deeper than any real packet nests; a pathological one is cut off there.
constexpr int maxDepth = 32;

// Splits the part of a key below its top-level property into steps; false for qualifiers
// ("/?xml:lang"), which are not values of their own, and for malformed keys.
bool splitSteps(const std::string &rest, std::vector<std::string> &steps)
{
    // The caller reuses one vector for its whole loop, so steps of the previous key must go.
    steps.clear();
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end;
        if (rest[pos] == '[') {
            // The closing bracket belongs to the step: "[2]/iptcExt:City" splits into "[2]" and
            // "/iptcExt:City".
            end = rest.find(']', pos);
            if (end == std::string::npos)
                return false;
            ++end;
        } else if (rest[pos] == '/') {
            if (pos + 1 < rest.size() && rest[pos + 1] == '?')
                return false;
            end = rest.find_first_of("[/", pos + 1);
            if (end == std::string::npos)
                end = rest.size();
        } else {
            return false;
        }
        steps.push_back(rest.substr(pos, end - pos));
        // Also bounds the recursion in buildTag, since a key with more than 32 steps never reaches
        // the tree.
        if (steps.size() > static_cast<std::size_t>(maxDepth))
            return false;
        pos = end;
    }
    return true;
}

// Walks each key down from the root and creates missing nodes on the way, so a child may come
// before its parent or without one. Entries that splitSteps rejects are skipped.
Node treeOf(const std::string &topKey, const Group &group)
{
    Node root;
    std::vector<std::string> steps;
    for (const Exiv2::Xmpdatum *datum : group) {
        const std::string key = datum->key();
        if (key.compare(0, topKey.size(), topKey) != 0 || !splitSteps(key.substr(topKey.size()), steps))
            continue;
        Node *node = &root;
        for (const std::string &step : steps) {
            auto found = node->index.find(step);
            if (found == node->index.end()) {
                found = node->index.emplace(step, node->children.size()).first;
                node->children.emplace_back(step, std::make_unique<Node>());
            }
            node = node->children[found->second].second.get();
        }
        // When two entries share a key, the first one stays.
        if (!node->own)
            node->own = datum;
    }
    return root;
}

// Turns a node and everything below it into a tag. The node's own value decides the type and
// whether its children count as array items or as fields; children of the other kind are dropped.
MetadataTag buildTag(const Node &node)
{
    MetadataTag tag;
    bool childrenAreElements = false;
    bool childrenAreFields = false;
    if (const Exiv2::Xmpdatum *own = node.own) {
        const Exiv2::Value &value = own->value();
        // Language alternatives and simple arrays are XmpValue types too, so they have to be
        // tested before the general XmpValue branch, which would take them first.
        if (const auto *alt = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
            tag.type = MetadataTag::Type::alternateText;
            for (const auto &[language, text] : alt->value_) {
                MetadataTag element;
                element.type = MetadataTag::Type::string;
                element.text = QString::fromStdString(text);
                element.language = QString::fromStdString(language);
                // The default language goes to the front, whatever its place in the library's map.
                if (language == "x-default")
                    tag.elements.insert(tag.elements.begin(), std::move(element));
                else
                    tag.elements.push_back(std::move(element));
            }
        } else if (const auto *array = dynamic_cast<const Exiv2::XmpArrayValue *>(&value)) {
            // Such an array carries its items in this one value, so they are read from it and not
            // from child nodes.
            tag.type = value.typeId() == Exiv2::xmpSeq   ? MetadataTag::Type::arrayOrdered
                : value.typeId() == Exiv2::xmpBag        ? MetadataTag::Type::arrayUnordered
                                                         : MetadataTag::Type::alternateArray;
            for (long i = 0; i < array->count(); ++i) {
                MetadataTag element;
                element.type = MetadataTag::Type::string;
                element.text = QString::fromStdString(array->toString(i));
                tag.elements.push_back(std::move(element));
            }
        } else if (const auto *xmp = dynamic_cast<const Exiv2::XmpValue *>(&value)) {
            // Here the value only states the kind of container; the items or fields are entries of
            // their own and are added from the children below.
            switch (xmp->xmpArrayType()) {
            case Exiv2::XmpValue::xaSeq:
                tag.type = MetadataTag::Type::arrayOrdered;
                childrenAreElements = true;
                break;
            case Exiv2::XmpValue::xaBag:
                tag.type = MetadataTag::Type::arrayUnordered;
                childrenAreElements = true;
                break;
            case Exiv2::XmpValue::xaAlt:
                tag.type = MetadataTag::Type::alternateArray;
                childrenAreElements = true;
                break;
            case Exiv2::XmpValue::xaNone:
                if (xmp->xmpStruct() == Exiv2::XmpValue::xsStruct) {
                    tag.type = MetadataTag::Type::structure;
                    childrenAreFields = true;
                } else {
                    tag.type = MetadataTag::Type::string;
                    if (const auto *text = dynamic_cast<const Exiv2::XmpTextValue *>(&value))
                        tag.text = QString::fromStdString(text->value_);
                    else
                        tag.text = QString::fromStdString(value.toString());
                }
                break;
            }
        } else {
            tag.type = MetadataTag::Type::string;
            tag.text = QString::fromStdString(value.toString());
        }
    } else if (!node.children.empty()) {
        // The library leaves out the node itself when it only holds children.
        if (node.children.front().first.front() == '[') {
            // Nothing states the kind of array in this case, so it is taken as ordered, which
            // keeps the items in sequence. The first child alone decides between array and
            // structure.
            tag.type = MetadataTag::Type::arrayOrdered;
            childrenAreElements = true;
        } else {
            tag.type = MetadataTag::Type::structure;
            childrenAreFields = true;
        }
    }

    for (const auto &[step, child] : node.children) {
        if (childrenAreElements && step.front() == '[') {
            tag.elements.push_back(buildTag(*child));
        } else if (childrenAreFields && step.front() == '/') {
            MetadataTag field = buildTag(*child);
            // In "/iptcExt:City" the colon is at 8, so the 7 characters from 1 are the prefix and
            // "City" is the name. The namespace is looked up by that prefix, while the tag shows
            // "Iptc4xmpExt".
            const auto colon = step.find(':');
            const std::string prefix = colon == std::string::npos ? std::string() : step.substr(1, colon - 1);
            field.name = QString::fromStdString(colon == std::string::npos ? step.substr(1) : step.substr(colon + 1));
            field.prefix = metadata_detail::displayPrefix(prefix);
            field.namespaceURI = namespaceOf(prefix);
            tag.fields.push_back(std::move(field));
        }
    }
    // Fields come out by name, whatever their order in the packet; fields of the same name keep
    // their stored order. Array items are left alone because their order carries meaning.
    std::stable_sort(tag.fields.begin(), tag.fields.end(),
                     [](const MetadataTag &a, const MetadataTag &b) { return a.name < b.name; });
    return tag;
}

// The root of the tree has no step to take a name from, so prefix, namespace and name come from
// the key. That key must have the form "Xmp.prefix.name".
MetadataTag topLevelTag(const std::string &topKey, const Group &group)
{
    MetadataTag tag = buildTag(treeOf(topKey, group));
    const auto second = topKey.find('.', 4);
    const std::string prefix = topKey.substr(4, second - 4);
    tag.prefix = metadata_detail::displayPrefix(prefix);
    tag.namespaceURI = namespaceOf(prefix);
    tag.name = QString::fromStdString(topKey.substr(second + 1));
    return tag;
}

// Starts a new group whenever the top-level key changes, so it needs data that has been through
// regrouped(). The groups point into `data` and are valid only as long as it is.
std::vector<std::pair<std::string, Group>> groupsOf(const Exiv2::XmpData &data)
{
    std::vector<std::pair<std::string, Group>> groups;
    for (auto it = data.begin(); it != data.end(); ++it) {
        std::string top = metadata_detail::topLevelKey(it->key());
        if (groups.empty() || groups.back().first != top)
            groups.emplace_back(std::move(top), Group{});
        groups.back().second.push_back(&*it);
    }
    return groups;
}

using Canonical = std::vector<std::tuple<std::string, int, int, int, std::vector<std::string>>>;

// Reduces the entries to plain tuples that can be compared: key, value type, array kind, structure
// kind and the texts.
Canonical canonical(const Exiv2::XmpData &data)
{
    Canonical out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const Exiv2::Value &value = it->value();
        int arrayType = 0;
        int structType = 0;
        std::vector<std::string> parts;
        if (const auto *xmp = dynamic_cast<const Exiv2::XmpValue *>(&value)) {
            // The kinds are compared as well because an empty ordered array and an empty unordered
            // one have the same text.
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
                // Language and text are separate parts, so a change in either one shows.
                parts.push_back(lang);
                parts.push_back(text);
            }
        } else {
            parts.push_back(value.toString());
        }
        out.emplace_back(it->key(), static_cast<int>(value.typeId()), arrayType, structType,
                         std::move(parts));
    }
    // Sorting by key makes the order of properties irrelevant; being stable, it keeps the order of
    // entries that share a key.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::get<0>(a) < std::get<0>(b);
    });
    return out;
}

}  // namespace

// Regroups into a copy of its own, so the caller's data may change or go afterwards. No entries
// gives none instead of an empty object.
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

namespace BuiltInCodec {

std::optional<ImageMetadata> metadataFromXmpPacket(const QByteArray &packet)
{
    ensureXmpEnvironment();
    if (packet.trimmed().isEmpty())
        return std::nullopt;
    try {
        // Held through the decode and the prefix repair, as both touch the library's shared
        // namespace registry.
        const auto toolkit = lockXmpToolkit();
        // Keeps the decimal point a point while the library handles numbers, even if the thread's
        // locale uses a comma.
        ScopedCNumericLocale cLocale;
        Exiv2::XmpData data;
        if (Exiv2::XmpParser::decode(data, packet.toStdString()) != 0)
            return std::nullopt;
        // Has to come before fromXmpData, because it may rename keys that would otherwise be
        // stored under our prefix.
        metadata_detail::keepCustomPrefix(data);
        return ImageMetadata::fromXmpData(data);
    } catch (...) {
        return std::nullopt;
    }
}

// Returns bare XMP in compact form, without the xpacket wrapper around it. An empty array means
// that encoding failed.
QByteArray toXmpPacket(const ImageMetadata &metadata)
{
    ensureXmpEnvironment();
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, metadata.xmpData(),
                                     Exiv2::XmpParser::omitPacketWrapper
                                         | Exiv2::XmpParser::useCompactFormat)
            != 0)
            return {};
        return QByteArray::fromStdString(packet);
    } catch (...) {
        return {};
    }
}

// Lists a property once although it may span many entries, by skipping a key equal to the one
// before; this too needs regrouped data.
QStringList topLevelPaths(const ImageMetadata &metadata)
{
    const Exiv2::XmpData &data = metadata.xmpData();
    QStringList paths;
    std::string last;
    for (auto it = data.begin(); it != data.end(); ++it) {
        std::string top = metadata_detail::topLevelKey(it->key());
        if (top == last)
            continue;
        paths.append(metadata_detail::pathForKey(top));
        last = std::move(top);
    }
    return paths;
}

// An exception part of the way through leaves the tags built up to then in the result.
std::vector<MetadataTag> topLevelTags(const ImageMetadata &metadata)
{
    std::vector<MetadataTag> tags;
    try {
        for (const auto &[top, group] : groupsOf(metadata.xmpData()))
            tags.push_back(topLevelTag(top, group));
    } catch (...) {
    }
    return tags;
}

// Finds top-level properties only, as keyForPath refuses deeper paths. Just the group that matches
// is built into a tag.
std::optional<MetadataTag> tag(const ImageMetadata &metadata, const QString &path)
{
    const auto key = metadata_detail::keyForPath(path);
    if (!key)
        return std::nullopt;
    try {
        for (const auto &[top, group] : groupsOf(metadata.xmpData())) {
            if (top == *key)
                return topLevelTag(top, group);
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Compares content and ignores the order of properties. An exception counts as different.
bool sameMetadata(const ImageMetadata &one, const ImageMetadata &other)
{
    try {
        return canonical(one.xmpData()) == canonical(other.xmpData());
    } catch (...) {
        return false;
    }
}

} // namespace BuiltInCodec
