// idindex.cpp - the ID index: hash tables of 1999 buckets that translate a
// node or link ID into its table index, and case-insensitive text equality.
#include "network/network.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace queltah {

// Fletcher-style checksum folded into the table size. Bytes are taken as
// signed and sign-extended, so GBK bytes add a "negative" amount; all
// arithmetic wraps on unsigned 32 bits. Kept exactly as is: bucket order
// decides nothing visible, but insert and find must agree.
unsigned idIndexHash(const char* key) {
  uint32_t s1 = 0, s2 = 0;
  for (const signed char* p = reinterpret_cast<const signed char*>(key); *p; ++p) {
    s1 += static_cast<uint32_t>(static_cast<int32_t>(*p));
    if (s1 >= 255) s1 -= 255;
    s2 += s1;
  }
  uint32_t c = 255 - ((s2 % 255) + s1) % 255;
  uint32_t d = 255 - (c + s1) % 255;
  return ((c * 256) | d) % kHashSize;
}

bool idIndexCreate(IdIndex& index) {
  index.buckets.assign(kHashSize, {});
  return true;
}

namespace {

// FNV-1a over the key's bytes, mixed so that the low bits, which choose the
// slot, depend on every byte. Independent of the checksum that chose the
// bucket, which all keys of a bucket share.
uint32_t slotHash(const char* key) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// The slot of key in bucket b: the one holding it, else the free one where
// its probe ends. The bucket has at least one free slot.
size_t slotOf(const IdBucket& b, const char* key, uint32_t hash) {
  const size_t mask = b.slots.size() - 1;
  size_t i = hash & mask;
  while (b.slots[i].key != nullptr) {
    if (b.slots[i].hash == hash && std::strcmp(b.slots[i].key, key) == 0) return i;
    i = (i + 1) & mask;
  }
  return i;
}

}  // namespace

int idIndexInsert(IdIndex& index, const char* key, int value) {
  if (!index.exists()) return 0;
  unsigned h = idIndexHash(key);
  if (h >= static_cast<unsigned>(kHashSize)) return 0;
  IdBucket& b = index.buckets[h];
  const uint32_t hash = slotHash(key);
  if (!b.slots.empty()) {
    IdSlot& slot = b.slots[slotOf(b, key, hash)];
    if (slot.key != nullptr) {
      slot.key = key;  // the record holding the key may have moved
      slot.value = value;
      return 1;
    }
  }
  if (10 * (static_cast<size_t>(b.used) + 1) > 7 * b.slots.size()) {
    // Grow to twice the size (16 slots at the first key), moving the keys
    // by their stored hashes.
    try {
      IdBucket bigger;
      bigger.slots.resize(std::max<size_t>(16, 2 * b.slots.size()));
      bigger.used = b.used;
      for (const IdSlot& s : b.slots)
        if (s.key != nullptr) bigger.slots[slotOf(bigger, s.key, s.hash)] = s;
      b = std::move(bigger);
    } catch (const std::bad_alloc&) {
      return 0;  // no memory: the index is left as it was
    }
  }
  b.slots[slotOf(b, key, hash)] = IdSlot{key, hash, value};
  b.used++;
  return 1;
}

int idIndexFind(const IdIndex& index, const char* key) {
  if (!index.exists()) return 0;
  const IdBucket& b = index.buckets[idIndexHash(key)];
  if (b.slots.empty()) return 0;
  const IdSlot& slot = b.slots[slotOf(b, key, slotHash(key))];
  return slot.key == nullptr ? 0 : slot.value;
}

int idIndexErase(IdIndex& index, const char* key) {
  if (!index.exists()) return 0;
  IdBucket& b = index.buckets[idIndexHash(key)];
  if (b.slots.empty()) return 0;
  const size_t mask = b.slots.size() - 1;
  size_t hole = slotOf(b, key, slotHash(key));
  if (b.slots[hole].key == nullptr) return 0;
  const int value = b.slots[hole].value;
  // Backward shift: every key of the probe run after the hole that may
  // move into it does, so that no run is broken by a free slot.
  size_t j = hole;
  while (true) {
    j = (j + 1) & mask;
    if (b.slots[j].key == nullptr) break;
    const size_t home = b.slots[j].hash & mask;
    // The key at j may fill the hole unless its home lies cyclically in (hole, j].
    const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (homeBetween) continue;
    b.slots[hole] = b.slots[j];
    hole = j;
  }
  b.slots[hole] = IdSlot{};
  b.used--;
  return value;
}

void idIndexFree(IdIndex& index) {
  index.buckets.clear();
  index.buckets.shrink_to_fit();
}

int findNode(const Project& pr, const char* id) { return idIndexFind(pr.nodeIndex, id); }
int findLink(const Project& pr, const char* id) { return idIndexFind(pr.linkIndex, id); }

int sameTextIgnoringCase(const char* a, const char* b) {
  auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
  size_t i = 0;
  for (; a[i] && b[i]; ++i)
    if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i]))) return 0;
  return a[i] == b[i] ? 1 : 0;
}

}  // namespace queltah
