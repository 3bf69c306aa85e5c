#pragma once

// Codec-internal: the XMP library's headers and the mapping between our tag paths
// ("Iptc4xmpCore:Location") and the library's keys ("Xmp.iptc.Location").

// The library's 0.27 interface still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QString>

#include <optional>
#include <string>

namespace metadata_detail {

// "Xmp.dc.creator[1]" -> "Xmp.dc.creator": the key of the top-level property a datum belongs to.
std::string topLevelKey(const std::string &key);

// "iptc" -> "Iptc4xmpCore"; most prefixes are spelled the same.
QString displayPrefix(const std::string &libraryPrefix);

// "Xmp.iptc.Location" -> "Iptc4xmpCore:Location".
QString pathForKey(const std::string &topKey);

// "Iptc4xmpCore:Location" -> "Xmp.iptc.Location"; none when the prefix is unknown or the path
// is not a plain "prefix:Name".
std::optional<std::string> keyForPath(const QString &path);

// The same data with each top-level property's datums next to each other (in order of first
// appearance), which both serialization and listing rely on.
Exiv2::XmpData regrouped(const Exiv2::XmpData &data);

// Parsing a packet that declares "kvp" for some other namespace makes the library hand our
// prefix to that namespace, for the whole process; the user's own fields would then be written
// there. Called right after each parse, with the toolkit lock held: gives the other namespace
// a prefix of its own, renames the parsed tags to it and takes "kvp" back.
void keepCustomPrefix(Exiv2::XmpData &parsed);

}  // namespace metadata_detail
