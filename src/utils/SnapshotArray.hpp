#pragma once

// An Array whose walkers see a fixed view while the list changes under them.
//
// A walker calls begin(), reads the returned storage from 0 to n-1 (n = size read right after
// begin()), and calls end(). An operation that writes into the used slots or moves items while the
// walker's storage is still the current one first copies the items into private storage
// (copy-on-write), so the walker's slots stay unchanged until its end(); at most one copy per walk
// while no new begin() comes in between. add and addAll write only beyond the size or into new
// storage, so they copy nothing. The storage left behind by a finished walk is reset and kept as
// the recycled storage for the next copy, so a steady scene graph stops allocating.
//
// Keeping storage alive: every storage the list stops using while a walk is outstanding (copied
// away from, or replaced by growth) goes to a small retired list, so each walker's storage stays
// readable until its end() even when the list no longer refers to it. The retired list is emptied
// when the count of outstanding walks reaches 0 (the storage that becomes the recycled one is
// taken out of it first); its own capacity is kept.
//
// begin() and end() here are the walk markers, so range-for over a SnapshotArray goes through the
// cached iterators explicitly: for (const T& item : array.iterator()).
//
// Ownership and threads as for Array: the list owns its storages, not what the items refer to;
// main thread only, no lock.

#include "utils/Array.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zid
{

template <typename T> class SnapshotArray : public Array<T>
{
public:
    using Array<T>::Array;

    // A copy of the items only: no walk, no recycled storage.
    SnapshotArray(const SnapshotArray& other) : Array<T>(other) {}
    // Takes the storages and the outstanding walks of `other`, which is left empty with none.
    // Storages read by walkers of `other` then stay alive until this list's walks end.
    SnapshotArray(SnapshotArray&& other) noexcept
        : Array<T>(std::move(other)), snapshot(other.snapshot), recycled(std::move(other.recycled)),
          snapshots(other.snapshots), retired(std::move(other.retired))
    {
        other.forgetWalks();
    }
    // Replaces the items; walkers of this list keep reading their storage until their end().
    SnapshotArray& operator=(const SnapshotArray& other)
    {
        Array<T>::operator=(other);
        return *this;
    }
    // Replaces the items by those of `other` and takes over its outstanding walks as above.
    SnapshotArray& operator=(SnapshotArray&& other) noexcept
    {
        if (this != &other)
        {
            Array<T>::operator=(std::move(other));
            for (Storage& storage : other.retired)
            {
                retired.push_back(std::move(storage));
            }
            if (other.snapshots > 0)
            {
                snapshot = other.snapshot;
                snapshots += other.snapshots;
            }
            if (!recycled.data)
            {
                recycled = std::move(other.recycled);
            }
            other.forgetWalks();
        }
        return *this;
    }
    ~SnapshotArray() override = default;

    // Starts a walk: runs the copy-on-write step, records the current storage as the snapshot and
    // returns it. The caller reads slots 0 .. n-1, n = size read right after this call.
    T* begin()
    {
        copyOnWrite();
        snapshot = this->items;
        ++snapshots;
        return this->items;
    }

    // Ends one walk. When the last walk ends after its storage was copied away from, that storage
    // is reset and kept for the next copy. An end() without a begin() leaves the count at 0.
    void end()
    {
        snapshots = std::max(0, snapshots - 1);
        if (snapshot != nullptr)
        {
            if (snapshot != this->items && snapshots == 0)
            {
                recycle(snapshot);
            }
            snapshot = nullptr;
        }
        if (snapshots == 0)
        {
            // No walker reads a retired storage any more.
            retired.clear();
        }
    }

    // The storage handed out by the latest begin() while it may still be read, or null.
    const T* getSnapshot() const noexcept { return snapshot; }
    // The reset storage kept for the next copy, or null.
    const T* getRecycled() const noexcept { return recycled.data.get(); }
    // The number of begin() calls not yet matched by end().
    int32_t getSnapshots() const noexcept { return snapshots; }

protected:
    void beforeChange() override { copyOnWrite(); }

    // A walker may hold the current storage: growth must not move it under the walker.
    bool readsReleasedStorage() const noexcept override { return snapshots > 0; }

    void releaseStorage(typename Array<T>::ItemStorage old, int32_t length) override
    {
        if (snapshots > 0)
        {
            retired.push_back(Storage{std::move(old), length});
        }
    }

private:
    struct Storage
    {
        typename Array<T>::ItemStorage data;
        int32_t length = 0;
    };

    // Nothing to do unless the current storage is the one the latest walker reads. Then the items
    // are copied into the recycled storage when it is long enough (the capacity becomes its
    // length), or into new storage of the same capacity.
    void copyOnWrite()
    {
        if (snapshot == nullptr || snapshot != this->items)
        {
            return;
        }
        if (recycled.data && recycled.length >= this->size)
        {
            std::copy_n(this->items, this->size, recycled.data.get());
            Storage taken = std::move(recycled);
            recycled = Storage{};
            this->replaceStorage(std::move(taken.data), taken.length);
        }
        else
        {
            this->resize(this->capacity());
        }
    }

    // Takes `storage` out of the retired list as the recycled storage, every slot reset.
    void recycle(const T* storage)
    {
        for (Storage& kept : retired)
        {
            if (kept.data.get() == storage)
            {
                recycled = std::move(kept);
                kept = Storage{};
                std::fill(recycled.data.get(), recycled.data.get() + recycled.length, nullValue<T>());
                return;
            }
        }
    }

    void forgetWalks() noexcept
    {
        snapshot = nullptr;
        recycled = Storage{};
        snapshots = 0;
        retired.clear();
    }

    T* snapshot = nullptr;
    Storage recycled;
    int32_t snapshots = 0;
    std::vector<Storage> retired;
};

} // namespace zid
