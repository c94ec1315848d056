#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace duruzivoza {

// The set of (device, inode) pairs a measurement has met. It holds one entry
// for every file and folder of every measured tree, so it is kept compact: one
// open-addressing table of 8-byte inode numbers per device (a walk meets only a
// handful of devices), at most three quarters full. That is 11 to 22 bytes per
// entry, and 32 at the moment a table doubles.
class IdentitySet {
public:
    IdentitySet() = default;
    IdentitySet(const IdentitySet& other);
    IdentitySet& operator=(const IdentitySet& other);
    IdentitySet(IdentitySet&&) noexcept = default;
    IdentitySet& operator=(IdentitySet&&) noexcept = default;
    ~IdentitySet() = default;

    // Adds the pair; answers false when it was there already.
    bool insert(std::uint64_t device, std::uint64_t inode);
    bool contains(std::uint64_t device, std::uint64_t inode) const;

    std::size_t size() const { return size_; }
    // Bytes held by the tables.
    std::size_t memoryBytes() const;

private:
    class InodeTable {
    public:
        InodeTable() = default;
        InodeTable(const InodeTable& other);
        InodeTable& operator=(const InodeTable& other);
        InodeTable(InodeTable&&) noexcept = default;
        InodeTable& operator=(InodeTable&&) noexcept = default;
        ~InodeTable() = default;

        bool insert(std::uint64_t inode);
        bool contains(std::uint64_t inode) const;
        std::size_t memoryBytes() const { return capacity_ * sizeof(std::uint64_t); }

    private:
        void grow();
        static std::size_t slotOf(std::uint64_t inode, std::size_t mask) {
            // Files of one folder often have neighbouring inode numbers: runs
            // of 16 neighbours keep neighbouring slots (two cache lines), and
            // the runs themselves are scattered by Fibonacci hashing.
            std::uint64_t run = ((inode >> 4) * 0x9E3779B97F4A7C15ull) >> 24;
            return static_cast<std::size_t>((run << 4) | (inode & 15)) & mask;
        }

        struct FreeSlots {
            void operator()(std::uint64_t* slots) const noexcept;
        };
        // Zero-filled by calloc: large tables come straight from the system
        // already zeroed, without a pass over them.
        std::unique_ptr<std::uint64_t[], FreeSlots> slots_; // 0 marks an empty slot
        std::size_t capacity_ = 0;
        std::size_t count_ = 0;
        bool hasZero_ = false; // inode 0 cannot use a slot
    };

    struct DeviceTable {
        std::uint64_t device;
        InodeTable inodes;
    };

    InodeTable& table(std::uint64_t device);
    const InodeTable* findTable(std::uint64_t device) const;

    std::vector<DeviceTable> devices_;
    std::size_t lastDevice_ = 0;
    std::size_t size_ = 0;
};

} // namespace duruzivoza
