#pragma once

// 50 stamps of the user's for the benchmarks, 25 outlines and 25 pictures, in a store of their
// own in the scratch folder, made once per run.

#include "BenchSupport.h"

#include "objects/PresetStamp.h"
#include "objects/StampStore.h"

#include <QUuid>

namespace BenchSupport {

inline StampStore &fiftyStamps()
{
    static StampStore store(scratchFolder() + QStringLiteral("/stamps-") + QUuid::createUuid().toString(QUuid::Id128));
    static const bool filled = [] {
        for (int i = 0; i < 25; ++i) {
            StampArt outline = art(allCases<PresetStamp>()[i % 36]);
            outline.aspect = 1 + i / 50.0;
            (void)store.add(outline);
            (void)store.add(*StampArt::fromPicture(photo(64, 64, i)));
        }
        return true;
    }();
    (void)filled;
    return store;
}

} // namespace BenchSupport
