#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace console {

// A double-ended ring of plain values that keeps its slots: a slot taken off the front is
// written over later rather than freed, so a steady stream of steps (the victory's falling
// title queues two thousand) allocates nothing once the ring has grown to its working size.
// Steps join at the back, and a music string's notes at the front in its place, each in time
// proportional to what joins.
//
// A reference to a queued element stays valid until the next push; nothing pushes while a
// step is played from a reference but a music string, which is copied out first.
template <typename T>
class StepQueue {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T& front() { return slots_[head_]; }
    T& back() { return slots_[(head_ + size_ - 1) & mask_]; }
    const T& operator[](std::size_t i) const { return slots_[(head_ + i) & mask_]; }

    // Front to back, for reading only.
    class Iterator {
    public:
        Iterator(const StepQueue& queue, std::size_t i) : queue_(&queue), i_(i) {}
        const T& operator*() const { return (*queue_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        const StepQueue* queue_;
        std::size_t i_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size_}; }

    void clear() { head_ = size_ = 0; }
    void popFront() {
        head_ = (head_ + 1) & mask_;
        if (--size_ == 0) head_ = 0;
    }
    // A slot at the back to write into.
    T& pushBack() {
        if (size_ == length_) grow();
        return slots_[(head_ + size_++) & mask_];
    }
    // A slot at the front to write into: the new front. Pushed in reverse, several such make
    // a run in order.
    T& pushFront() {
        if (size_ == length_) grow();
        head_ = (head_ + mask_) & mask_;
        ++size_;
        return slots_[head_];
    }

private:
    // The ring is a power of two long; grown, the queued slots are moved to the start of the
    // new one in order. It starts at the length a whole victory needs.
    void grow() {
        std::vector<T> grown(slots_.empty() ? 1024 : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) grown[i] = std::move(slots_[(head_ + i) & mask_]);
        slots_ = std::move(grown);
        length_ = slots_.size();
        mask_ = length_ - 1;
        head_ = 0;
    }

    std::vector<T> slots_;
    // The ring's length, and that less one to take an index modulo the length: kept, since
    // the vector's size is a division by the size of a slot.
    std::size_t length_ = 0;
    std::size_t mask_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace console
