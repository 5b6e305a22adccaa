// idindex.cpp - the ID index: hash tables of 1999 buckets that translate a
// node or link ID into its table index, and case-insensitive text equality.
#include "network/network.h"

#include <cstring>
#include <new>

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

int idIndexInsert(IdIndex& index, const char* key, int value) {
  if (!index.exists()) return 0;
  unsigned h = idIndexHash(key);
  if (h >= static_cast<unsigned>(kHashSize)) return 0;
  try {
    index.buckets[h].insert_or_assign(std::string_view(key), value);
  } catch (const std::bad_alloc&) {
    return 0;  // no memory: the index is left as it was
  }
  return 1;
}

int idIndexFind(const IdIndex& index, const char* key) {
  if (!index.exists()) return 0;
  const auto& bucket = index.buckets[idIndexHash(key)];
  auto it = bucket.find(std::string_view(key));
  return it == bucket.end() ? 0 : it->second;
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
