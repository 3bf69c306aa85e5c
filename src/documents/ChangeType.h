#pragma once

// What happened to a document's content, as its change count is told: a change made, undone
// or redone, the content saved or read (cleared), or content read from elsewhere (edited until
// the next clearing). A discardable change (selection-only steps) never edits by itself.
enum class ChangeKind { done, undone, redone, cleared, readOtherContents };

struct ChangeType {
    ChangeKind kind = ChangeKind::done;
    bool discardable = false;

    bool operator==(const ChangeType &) const = default;
};
