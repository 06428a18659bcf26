#pragma once

// The sorts of Array (and of the lists built on it), kept apart so that the sorter's templates
// reach only the files that sort a list.

#include "utils/Array.hpp"
#include "utils/Sort.hpp"

#include <utility>

namespace zid
{

template <typename T> void Array<T>::sort()
{
    beforeChange();
    Sort::instance().sort(items, 0, size);
}

template <typename T> template <typename Cmp> void Array<T>::sort(Cmp&& comparator)
{
    beforeChange();
    Sort::instance().sort(items, std::forward<Cmp>(comparator), 0, size);
}

} // namespace zid
