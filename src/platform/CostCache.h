#pragma once

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

// A key → value cache shared between threads, limited by the total cost of its entries and
// optionally by their count; past a limit the least recently used entries go first.
//
// Values are handed out by copy, so store something cheap to copy that shares its payload
// (std::shared_ptr, QImage, QByteArray). Every call takes one mutex; no call runs user code
// other than Value's copy and destruction while holding it. A limit of 0 means no limit.
template <typename Key, typename Value>
class CostCache {
public:
    explicit CostCache(qint64 totalCostLimit = 0, qsizetype countLimit = 0)
        : m_costLimit(std::max<qint64>(0, totalCostLimit)),
          m_countLimit(std::max<qsizetype>(0, countLimit))
    {
    }
    CostCache(const CostCache &) = delete;
    CostCache &operator=(const CostCache &) = delete;

    // Replaces any entry under the key and makes it the most recently used. An entry that alone
    // costs more than the cost limit is not kept (false), and any older entry under the key goes.
    bool insert(const Key &key, Value value, qint64 cost = 1)
    {
        cost = std::max<qint64>(0, cost);
        std::list<Entry> evicted;  // destroyed after the lock is released
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end())
            unlink(it.value(), evicted);
        if (m_costLimit > 0 && cost > m_costLimit)
            return false;
        m_order.push_front(Entry{key, std::move(value), cost});
        m_index.insert(key, m_order.begin());
        m_totalCost += cost;
        evictOverLimits(evicted);
        return true;
    }

    // The value under the key, which becomes the most recently used.
    std::optional<Value> object(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->value;
    }

    // Whether the key is present, without counting as a use.
    bool contains(const Key &key) const
    {
        std::lock_guard lock(m_mutex);
        return m_index.contains(key);
    }

    bool remove(const Key &key)
    {
        std::list<Entry> evicted;
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        unlink(it.value(), evicted);
        return true;
    }

    void clear()
    {
        std::list<Entry> evicted;
        std::lock_guard lock(m_mutex);
        evicted.swap(m_order);
        m_index.clear();
        m_totalCost = 0;
    }

    void setTotalCostLimit(qint64 limit)
    {
        std::list<Entry> evicted;
        std::lock_guard lock(m_mutex);
        m_costLimit = std::max<qint64>(0, limit);
        evictOverLimits(evicted);
    }
    void setCountLimit(qsizetype limit)
    {
        std::list<Entry> evicted;
        std::lock_guard lock(m_mutex);
        m_countLimit = std::max<qsizetype>(0, limit);
        evictOverLimits(evicted);
    }

    qint64 totalCostLimit() const { std::lock_guard lock(m_mutex); return m_costLimit; }
    qsizetype countLimit() const { std::lock_guard lock(m_mutex); return m_countLimit; }
    qint64 totalCost() const { std::lock_guard lock(m_mutex); return m_totalCost; }
    qsizetype count() const { std::lock_guard lock(m_mutex); return m_index.size(); }

private:
    struct Entry {
        Key key;
        Value value;
        qint64 cost = 0;
    };
    using Iterator = typename std::list<Entry>::iterator;

    // Moves the entry into `out` so that its value is released outside the lock.
    void unlink(Iterator entry, std::list<Entry> &out)
    {
        m_totalCost -= entry->cost;
        m_index.remove(entry->key);
        out.splice(out.end(), m_order, entry);
    }

    void evictOverLimits(std::list<Entry> &out)
    {
        while (!m_order.empty()
               && ((m_costLimit > 0 && m_totalCost > m_costLimit)
                   || (m_countLimit > 0 && m_index.size() > m_countLimit)))
            unlink(std::prev(m_order.end()), out);
    }

    mutable std::mutex m_mutex;
    std::list<Entry> m_order;  // most recently used first
    QHash<Key, Iterator> m_index;
    qint64 m_totalCost = 0;
    qint64 m_costLimit = 0;
    qsizetype m_countLimit = 0;
};
