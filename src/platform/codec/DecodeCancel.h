#pragma once

#include <atomic>
#include <memory>

// A way to call off the decodes one piece of work starts (an open the user cancels): while a
// DecodeCancelScope holds it, the decodes the current thread sends to the installed route end
// as soon as it is cancelled, and the route ends the helper that was working on them. Decodes
// in this process (no route installed) run to their end. Thread-safe.
class DecodeCancel {
public:
    DecodeCancel();
    ~DecodeCancel();
    DecodeCancel(const DecodeCancel &) = delete;
    DecodeCancel &operator=(const DecodeCancel &) = delete;

    // Calls the decodes off; once is enough, later calls change nothing.
    void cancel();
    bool isCancelled() const;
    // A descriptor that polls readable once cancelled, for a wait that polls other descriptors
    // too; -1 when none could be made (then only isCancelled tells).
    int descriptor() const { return m_event; }

private:
    std::atomic<bool> m_cancelled{false};
    int m_event = -1;
};

// While one lives, the decodes the current thread starts can be called off with `cancel`
// (none: they cannot). Work the thread hands to other threads for the same decode takes the
// current one along (as the quick copy made beside a decode does).
class DecodeCancelScope {
public:
    explicit DecodeCancelScope(std::shared_ptr<DecodeCancel> cancel);
    ~DecodeCancelScope();
    DecodeCancelScope(const DecodeCancelScope &) = delete;
    DecodeCancelScope &operator=(const DecodeCancelScope &) = delete;

    static const std::shared_ptr<DecodeCancel> &current();

private:
    std::shared_ptr<DecodeCancel> m_previous;
};
