#pragma once

#include <QString>

#include <vector>

// A read-only view of one XMP tag and, recursively, of its array elements or structure
// fields. Built from ImageMetadata on demand; changing metadata goes through the operations in
// MetadataOps.h, never through this view.
struct MetadataTag {
    // The XMP kinds of value a tag can hold.
    enum class Type {
        invalid,
        defaultType,     // a simple value of no declared kind
        string,          // a simple text value
        arrayUnordered,  // rdf:Bag
        arrayOrdered,    // rdf:Seq
        alternateArray,  // rdf:Alt of plain values
        alternateText,   // rdf:Alt of language-tagged texts
        structure,
    };

    QString namespaceURI;
    QString prefix;
    QString name;       // local name; empty for array elements
    Type type = Type::invalid;
    QString text;       // simple values
    QString language;   // the xml:lang of an alternate-text element
    std::vector<MetadataTag> elements;  // arrays and alternate text, in order
    std::vector<MetadataTag> fields;    // structures, ordered by name

    bool isArray() const
    {
        return type == Type::arrayUnordered || type == Type::arrayOrdered
            || type == Type::alternateArray;
    }

    bool operator==(const MetadataTag &) const = default;
};
