// One language's units: every id and text copied once into the blocks of an
// arena, found through an open-addressing hash of the ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace lexicon {

// Blocks of bytes handed out one after the other and freed all together.
class Arena {
public:
    Arena() = default;
    Arena(Arena &&other) noexcept { *this = std::move(other); }
    Arena &operator=(Arena &&other) noexcept;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // Room for `size` bytes after those handed out before, in the last block
    // or in a new one; throws std::bad_alloc.
    char *allocate(std::size_t size);
    // Makes room in the list of blocks for those of `other`, so that adopt
    // cannot fail afterwards.
    void reserveFor(const Arena &other) { m_blocks.reserve(m_blocks.size() + other.m_blocks.size()); }
    // Takes over the blocks of `other`, after its own: what they hold keeps
    // its address, and the bytes handed out stay in their order.
    void adopt(Arena &&other);
    // The size of every block, used or not.
    std::size_t bytes() const { return m_bytes; }
    // The bytes handed out of each block, block after block.
    std::size_t blocks() const { return m_blocks.size(); }
    std::string_view block(std::size_t index) const { return {m_blocks[index].bytes.get(), m_blocks[index].used}; }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> m_blocks;
    bool m_lastOpen = false;  // whether the last block takes more bytes
    std::size_t m_nextBlockSize = kFirstBlockSize;
    std::size_t m_bytes = 0;

    static constexpr std::size_t kFirstBlockSize = 1024;
};

// The units of one file in the order they were read: each one a record of
// the arena, [id length][text length][id][text], the lengths as 32-bit
// integers of the machine.
class UnitList {
public:
    // Throws std::bad_alloc, and std::length_error for an id or a text of
    // 4 GiB; the list stays as it was.
    void add(std::string_view id, std::string_view text);
    std::size_t size() const { return m_count; }

private:
    friend class UnitTable;
    Arena m_arena;
    std::size_t m_count = 0;
};

class UnitTable {
public:
    UnitTable() = default;
    // Indexes the units of a list, a later unit replacing an earlier one of
    // the same id. Throws std::bad_alloc, leaving the list as it was.
    explicit UnitTable(UnitList &&units);
    UnitTable(UnitTable &&other) noexcept { *this = std::move(other); }
    // Leaves `other` empty.
    UnitTable &operator=(UnitTable &&other) noexcept;
    UnitTable(const UnitTable &) = delete;
    UnitTable &operator=(const UnitTable &) = delete;

    // The text of the unit `id`, valid until the table next changes.
    bool find(std::string_view id, std::string_view &text) const;
    std::size_t size() const { return m_count; }
    // The length of the longest id the table ever held.
    std::size_t longestId() const { return m_longestId; }

    // Makes room for the units of `newer`; throws std::bad_alloc with the
    // table unchanged. After it, absorb(newer) cannot fail.
    void reserveFor(const UnitTable &newer);
    // Moves every unit of `newer` into this table, where they replace units
    // of the same ids; all or nothing when memory runs out.
    void absorb(UnitTable &&newer);

private:
    // A slot without a record is free.
    struct Slot {
        const char *record;
        std::uint64_t hash;
    };

    void reserve(std::size_t count);
    Slot &slotFor(std::string_view id, std::uint64_t hash) const;
    template <typename Next>
    void insertAll(Next next);
    void insert(const Slot &unit);
    void compactIfWasteful();

    Arena m_arena;
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_capacity = 0;  // a power of two, or 0
    std::size_t m_count = 0;
    std::size_t m_longestId = 0;
    std::size_t m_liveBytes = 0;  // of the records that slots point to; the rest of the arena is waste
};

}  // namespace lexicon
