#pragma once

#include "objects/PhotoRef.h"

#include <QUrl>

#include <optional>

// The start action the application works out from the start setting at launch: open a file,
// open a photo of the library, browse a folder, show the photo library, draw on a blank
// picture, or ask. A plain value made and used within one launch; two plans are equal when
// they are the same case with equal values (URLs by URL equality).
class StartWithPlan {
public:
    enum class Kind { file, photo, folder, photos, blank, ask };

    static StartWithPlan file(const QUrl &url) { return {Kind::file, url, {}}; }
    static StartWithPlan photo(const PhotoRef &ref) { return {Kind::photo, {}, ref}; }
    static StartWithPlan folder(const QUrl &url) { return {Kind::folder, url, {}}; }
    static StartWithPlan photos() { return {Kind::photos, {}, {}}; }
    static StartWithPlan blank() { return {Kind::blank, {}, {}}; }
    static StartWithPlan ask() { return {Kind::ask, {}, {}}; }

    Kind kind() const { return m_kind; }
    // The file of a `file` plan or the folder of a `folder` plan; none for the other cases.
    std::optional<QUrl> url() const
    {
        if (m_kind == Kind::file || m_kind == Kind::folder)
            return m_url;
        return std::nullopt;
    }
    std::optional<PhotoRef> photoRef() const
    {
        if (m_kind == Kind::photo)
            return m_photo;
        return std::nullopt;
    }

    // The factories leave the fields a case does not use empty, so field-wise equality is
    // the equality of plans.
    bool operator==(const StartWithPlan &other) const = default;

private:
    StartWithPlan(Kind kind, const QUrl &url, const PhotoRef &photo) : m_kind(kind), m_url(url), m_photo(photo) {}

    Kind m_kind;
    QUrl m_url;
    PhotoRef m_photo;
};
