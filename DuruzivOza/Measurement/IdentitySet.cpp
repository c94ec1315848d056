#include "Measurement/IdentitySet.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace duruzivoza {

namespace {

std::uint64_t* zeroedSlots(std::size_t count) {
    auto* slots = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
    if (slots == nullptr) {
        throw std::bad_alloc();
    }
    return slots;
}

} // namespace

void IdentitySet::InodeTable::FreeSlots::operator()(std::uint64_t* slots) const noexcept { std::free(slots); }

IdentitySet::InodeTable::InodeTable(const InodeTable& other)
    : capacity_(other.capacity_), count_(other.count_), hasZero_(other.hasZero_) {
    if (capacity_ > 0) {
        slots_.reset(zeroedSlots(capacity_));
        std::copy(other.slots_.get(), other.slots_.get() + capacity_, slots_.get());
    }
}

IdentitySet::InodeTable& IdentitySet::InodeTable::operator=(const InodeTable& other) {
    if (this != &other) {
        InodeTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void IdentitySet::InodeTable::grow() {
    std::size_t newCapacity = capacity_ == 0 ? 1024 : capacity_ * 2;
    std::unique_ptr<std::uint64_t[], FreeSlots> newSlots(zeroedSlots(newCapacity));
    std::size_t mask = newCapacity - 1;
    for (std::size_t index = 0; index < capacity_; ++index) {
        std::uint64_t inode = slots_[index];
        if (inode == 0) {
            continue;
        }
        std::size_t slot = slotOf(inode, mask);
        while (newSlots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        newSlots[slot] = inode;
    }
    slots_ = std::move(newSlots);
    capacity_ = newCapacity;
}

bool IdentitySet::InodeTable::insert(std::uint64_t inode) {
    if (inode == 0) {
        bool isNew = !hasZero_;
        hasZero_ = true;
        return isNew;
    }
    if ((count_ + 1) * 4 > capacity_ * 3) {
        grow();
    }
    std::size_t mask = capacity_ - 1;
    std::size_t slot = slotOf(inode, mask);
    for (;;) {
        std::uint64_t held = slots_[slot];
        if (held == inode) {
            return false;
        }
        if (held == 0) {
            slots_[slot] = inode;
            ++count_;
            return true;
        }
        slot = (slot + 1) & mask;
    }
}

bool IdentitySet::InodeTable::contains(std::uint64_t inode) const {
    if (inode == 0) {
        return hasZero_;
    }
    if (capacity_ == 0) {
        return false;
    }
    std::size_t mask = capacity_ - 1;
    std::size_t slot = slotOf(inode, mask);
    for (;;) {
        std::uint64_t held = slots_[slot];
        if (held == inode) {
            return true;
        }
        if (held == 0) {
            return false;
        }
        slot = (slot + 1) & mask;
    }
}

IdentitySet::IdentitySet(const IdentitySet& other) = default;
IdentitySet& IdentitySet::operator=(const IdentitySet& other) = default;

IdentitySet::InodeTable& IdentitySet::table(std::uint64_t device) {
    if (lastDevice_ < devices_.size() && devices_[lastDevice_].device == device) {
        return devices_[lastDevice_].inodes;
    }
    for (std::size_t index = 0; index < devices_.size(); ++index) {
        if (devices_[index].device == device) {
            lastDevice_ = index;
            return devices_[index].inodes;
        }
    }
    devices_.push_back(DeviceTable{device, InodeTable()});
    lastDevice_ = devices_.size() - 1;
    return devices_.back().inodes;
}

const IdentitySet::InodeTable* IdentitySet::findTable(std::uint64_t device) const {
    for (const auto& entry : devices_) {
        if (entry.device == device) {
            return &entry.inodes;
        }
    }
    return nullptr;
}

bool IdentitySet::insert(std::uint64_t device, std::uint64_t inode) {
    bool isNew = table(device).insert(inode);
    if (isNew) {
        ++size_;
    }
    return isNew;
}

bool IdentitySet::contains(std::uint64_t device, std::uint64_t inode) const {
    const auto* inodes = findTable(device);
    return inodes != nullptr && inodes->contains(inode);
}

std::size_t IdentitySet::memoryBytes() const {
    std::size_t bytes = devices_.capacity() * sizeof(DeviceTable);
    for (const auto& entry : devices_) {
        bytes += entry.inodes.memoryBytes();
    }
    return bytes;
}

} // namespace duruzivoza
