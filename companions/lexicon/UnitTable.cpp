#include "UnitTable.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace lexicon {
namespace {

constexpr std::size_t kLargestBlock = std::size_t(1) << 20;
constexpr std::size_t kHeaderSize = 2 * sizeof(std::uint32_t);

// SipHash-1-3 under a key drawn once per process: ids come from files that
// anybody may write, and ids made to collide under a known hash would turn
// every insertion into a walk through the whole table.
struct HashKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

const HashKey &hashKey() {
    static const HashKey key = [] {
        HashKey drawn{};
        if (getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof drawn)) {
            // No entropy yet (early boot): a key that still differs per process.
            drawn.k0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            drawn.k1 = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&drawn)) ^ 0x9e3779b97f4a7c15ULL;
        }
        return drawn;
    }();
    return key;
}

inline std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
    void compress(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t hashOf(std::string_view id) {
    const HashKey &key = hashKey();
    SipState state{0x736f6d6570736575ULL ^ key.k0, 0x646f72616e646f6dULL ^ key.k1, 0x6c7967656e657261ULL ^ key.k0,
                   0x7465646279746573ULL ^ key.k1};
    const auto *bytes = reinterpret_cast<const unsigned char *>(id.data());
    const std::size_t whole = id.size() - id.size() % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        state.compress(word);
    }
    std::uint64_t last = static_cast<std::uint64_t>(id.size()) << 56;
    for (std::size_t i = whole; i < id.size(); ++i) last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
    state.compress(last);
    state.v2 ^= 0xff;
    state.round();
    state.round();
    state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

inline std::uint32_t readLength(const char *at) {
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

}  // namespace

// ---- Arena ---------------------------------------------------------------------------

Arena &Arena::operator=(Arena &&other) noexcept {
    m_blocks = std::exchange(other.m_blocks, {});
    m_lastOpen = std::exchange(other.m_lastOpen, false);
    m_nextBlockSize = std::exchange(other.m_nextBlockSize, kFirstBlockSize);
    m_bytes = std::exchange(other.m_bytes, 0);
    return *this;
}

char *Arena::allocate(std::size_t size) {
    if (m_lastOpen) {
        Block &last = m_blocks.back();
        if (size <= last.size - last.used) {
            char *at = last.bytes.get() + last.used;
            last.used += size;
            return at;
        }
    }
    // What the last block cannot hold opens the next one, so that the bytes
    // stay in their order; a large record gets a block of its size.
    const std::size_t blockSize = std::max(size, m_nextBlockSize);
    std::unique_ptr<char[]> bytes(new char[blockSize]);
    m_blocks.push_back(Block{std::move(bytes), blockSize, size});
    m_lastOpen = true;
    m_bytes += blockSize;
    if (blockSize == m_nextBlockSize) m_nextBlockSize = std::min(m_nextBlockSize * 2, kLargestBlock);
    return m_blocks.back().bytes.get();
}

void Arena::adopt(Arena &&other) {
    for (Block &block : other.m_blocks) m_blocks.push_back(std::move(block));
    m_bytes += other.m_bytes;
    m_lastOpen = false;  // the next bytes go after the adopted ones
    other = Arena();
}

// ---- records -------------------------------------------------------------------------

namespace {

std::size_t recordSize(const char *record) {
    return kHeaderSize + readLength(record) + readLength(record + sizeof(std::uint32_t));
}

std::string_view idOf(const char *record) { return {record + kHeaderSize, readLength(record)}; }

std::string_view textOf(const char *record) {
    return {record + kHeaderSize + readLength(record), readLength(record + sizeof(std::uint32_t))};
}

}  // namespace

void UnitList::add(std::string_view id, std::string_view text) {
    constexpr std::size_t kLongest = std::numeric_limits<std::uint32_t>::max();
    if (id.size() > kLongest || text.size() > kLongest) throw std::length_error("unit too long");
    char *record = m_arena.allocate(kHeaderSize + id.size() + text.size());
    const auto idLength = static_cast<std::uint32_t>(id.size());
    const auto textLength = static_cast<std::uint32_t>(text.size());
    std::memcpy(record, &idLength, sizeof idLength);
    std::memcpy(record + sizeof idLength, &textLength, sizeof textLength);
    std::memcpy(record + kHeaderSize, id.data(), id.size());
    std::memcpy(record + kHeaderSize + id.size(), text.data(), text.size());
    ++m_count;
}

// ---- UnitTable -----------------------------------------------------------------------

UnitTable::UnitTable(UnitList &&units) {
    reserve(units.m_count);
    m_arena = std::move(units.m_arena);
    units.m_count = 0;
    // The records lie one after the other in the blocks, in their order.
    std::size_t block = 0;
    std::string_view rest;
    insertAll([&](Slot &unit) {
        while (rest.empty()) {
            if (block == m_arena.blocks()) return false;
            rest = m_arena.block(block++);
        }
        unit = Slot{rest.data(), hashOf(idOf(rest.data()))};
        rest.remove_prefix(recordSize(rest.data()));
        return true;
    });
    compactIfWasteful();
}

UnitTable &UnitTable::operator=(UnitTable &&other) noexcept {
    m_arena = std::move(other.m_arena);
    m_slots = std::move(other.m_slots);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_count = std::exchange(other.m_count, 0);
    m_longestId = std::exchange(other.m_longestId, 0);
    m_liveBytes = std::exchange(other.m_liveBytes, 0);
    return *this;
}

UnitTable::Slot &UnitTable::slotFor(std::string_view id, std::uint64_t hash) const {
    for (std::size_t i = hash & (m_capacity - 1);; i = (i + 1) & (m_capacity - 1)) {
        Slot &slot = m_slots[i];
        if (slot.record == nullptr || (slot.hash == hash && idOf(slot.record) == id)) return slot;
    }
}

void UnitTable::reserve(std::size_t count) {
    // At most one slot in two is taken, so that a search soon meets a free one.
    if (count * 2 <= m_capacity) return;
    std::size_t capacity = std::max<std::size_t>(m_capacity, 4);
    while (count * 2 > capacity) capacity *= 2;
    std::unique_ptr<Slot[]> slots(new Slot[capacity]());
    for (std::size_t i = 0; i < m_capacity; ++i) {
        const Slot &slot = m_slots[i];
        if (slot.record == nullptr) continue;
        std::size_t at = slot.hash & (capacity - 1);
        while (slots[at].record != nullptr) at = (at + 1) & (capacity - 1);
        slots[at] = slot;
    }
    m_slots = std::move(slots);
    m_capacity = capacity;
}

void UnitTable::insert(const Slot &unit) {
    Slot &slot = slotFor(idOf(unit.record), unit.hash);
    if (slot.record != nullptr) m_liveBytes -= recordSize(slot.record);
    else ++m_count;
    slot = unit;
    m_liveBytes += recordSize(unit.record);
    m_longestId = std::max(m_longestId, idOf(unit.record).size());
}

// Inserts the units that next(unit) gives until it answers false, in their
// order, with room already made for all of them. The slot of each unit is
// fetched from memory while the units before it are inserted: a large table
// lies far outside the caches, and waiting for each slot in turn would cost
// more than the reading of the file.
template <typename Next>
void UnitTable::insertAll(Next next) {
    constexpr std::size_t kAhead = 8;
    Slot ahead[kAhead];
    std::size_t taken = 0;
    std::size_t inserted = 0;
    Slot unit;
    while (next(unit)) {
        if (taken - inserted == kAhead) insert(ahead[inserted++ % kAhead]);
        __builtin_prefetch(&m_slots[unit.hash & (m_capacity - 1)]);
        ahead[taken++ % kAhead] = unit;
    }
    while (inserted < taken) insert(ahead[inserted++ % kAhead]);
}

bool UnitTable::find(std::string_view id, std::string_view &text) const {
    if (m_count == 0) return false;
    const Slot &slot = slotFor(id, hashOf(id));
    if (slot.record == nullptr) return false;
    text = textOf(slot.record);
    return true;
}

void UnitTable::reserveFor(const UnitTable &newer) {
    if (m_count == 0) return;  // absorb then takes the newer table whole
    reserve(m_count + newer.m_count);
    m_arena.reserveFor(newer.m_arena);
}

void UnitTable::absorb(UnitTable &&newer) {
    if (m_count == 0) {
        *this = std::move(newer);
        return;
    }
    reserveFor(newer);
    // Nothing below allocates: the records stay where the newer table has them.
    m_arena.adopt(std::move(newer.m_arena));
    std::size_t next = 0;
    insertAll([&](Slot &unit) {
        while (next < newer.m_capacity && newer.m_slots[next].record == nullptr) ++next;
        if (next == newer.m_capacity) return false;
        unit = newer.m_slots[next++];
        return true;
    });
    newer = UnitTable();
    compactIfWasteful();
}

void UnitTable::compactIfWasteful() {
    // Replaced units and the unused ends of blocks stay in the arena until
    // they outweigh the units themselves: a host that adds the same dictionary
    // again and again keeps a bounded table, and a language of a few units
    // does not keep a block made for many.
    const std::size_t waste = m_arena.bytes() - m_liveBytes;
    if (waste <= m_liveBytes) return;
    try {
        Arena compact;
        char *to = compact.allocate(m_liveBytes);
        for (std::size_t i = 0; i < m_capacity; ++i) {
            Slot &slot = m_slots[i];
            if (slot.record == nullptr) continue;
            const std::size_t size = recordSize(slot.record);
            std::memcpy(to, slot.record, size);
            slot.record = to;
            to += size;
        }
        m_arena = std::move(compact);
    } catch (const std::bad_alloc &) {
        // Short of memory the waste stays: the units are all there.
    }
}

}  // namespace lexicon
