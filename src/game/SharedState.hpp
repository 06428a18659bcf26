#pragma once

// Small thread hand-over types of the game's shared state: a slot holding one whole value that a
// thread replaces and another reads, and a queue that one thread appends to and another takes
// from. Both lock internally for the shortest time; reading a slot copies a reference, never the
// value, so it allocates nothing. Any thread.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace skyloftball
{

template <typename T> class AtomicSlot
{
public:
    AtomicSlot() = default;
    explicit AtomicSlot(T initial) : value(std::make_shared<const T>(std::move(initial))) {}

    // The value held, or none.
    std::shared_ptr<const T> load() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }
    void store(T next)
    {
        auto made = std::make_shared<const T>(std::move(next));
        std::lock_guard<std::mutex> hold(lock);
        value = std::move(made);
    }
    void store(std::shared_ptr<const T> next)
    {
        std::lock_guard<std::mutex> hold(lock);
        value = std::move(next);
    }
    void reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        value.reset();
    }
    // Replaces the value by `next` only while the slot still holds the very object `expected`
    // (identity, not content); true when it did. A value stored by another thread since
    // `expected` was read stays.
    bool compareExchange(const std::shared_ptr<const T>& expected, std::shared_ptr<const T> next)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (value != expected)
        {
            return false;
        }
        value = std::move(next);
        return true;
    }
    bool isSet() const { return load() != nullptr; }
    // Whether the slot holds a value equal to `other`.
    template <typename U> bool holds(const U& other) const
    {
        const auto current = load();
        return current != nullptr && *current == other;
    }

private:
    mutable std::mutex lock;
    std::shared_ptr<const T> value;
};

template <typename T> class LockedQueue
{
public:
    void push(T item)
    {
        std::lock_guard<std::mutex> hold(lock);
        items.push_back(std::move(item));
    }
    // The oldest item, taken out, or none.
    std::optional<T> tryPop()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (items.empty())
        {
            return std::nullopt;
        }
        std::optional<T> item(std::move(items.front()));
        items.pop_front();
        return item;
    }
    bool empty() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return items.empty();
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        items.clear();
    }

private:
    mutable std::mutex lock;
    std::deque<T> items;
};

} // namespace skyloftball
