// The snapshot's digests: a stream fed in pieces of any size has the digest it has whole (a
// text's is taken as it is written, in the writer's pieces, and again as it is read back, in
// the reader's), and a file's is that of its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../src/tbxio_snapinternal.h"
#include "SnapshotTestSupport.h"

namespace {

using namespace tbxsnap;

template <typename D>
uint64_t InPieces(const std::string& bytes, std::mt19937& rng, size_t most) {
  D d;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = std::min(bytes.size() - at, size_t(rng() % (most + 1)));
    d.Add(bytes.data() + at, n);
    at += n;
  }
  return d.Final();
}

template <typename D>
uint64_t Whole(const std::string& bytes) {
  D d;
  d.Add(bytes.data(), bytes.size());
  return d.Final();
}

template <typename D>
void PiecesDoNotMatter() {
  std::mt19937 rng(5);
  for (size_t size : {0, 1, 7, 8, 31, 32, 33, 95, 1000, 100003}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(rng());
    const uint64_t whole = Whole<D>(bytes);
    for (size_t most : {1, 5, 32, 63, 4096}) EXPECT_EQ(whole, InPieces<D>(bytes, rng, most)) << size << " " << most;
    if (size) {
      bytes[rng() % size] ^= 1;
      EXPECT_NE(whole, Whole<D>(bytes)) << size;
    }
  }
  // Lengths tell apart streams that differ only in trailing zeros.
  EXPECT_NE(Whole<D>(std::string(40, '\0')), Whole<D>(std::string(41, '\0')));
}

TEST(Digest, APieceAtATimeIsTheWhole) {
  PiecesDoNotMatter<Digest64>();
  PiecesDoNotMatter<WideDigest64>();
  EXPECT_NE(Whole<Digest64>("a text"), Whole<WideDigest64>("a text"));
}

class FileDigest : public snaptest::Snapshot {};

TEST_F(FileDigest, AFileHasTheDigestOfItsBytes) {
  std::mt19937 rng(9);
  std::string bytes(600001, '\0');  // past the reader's pieces, not a multiple of them
  for (char& c : bytes) c = char(rng());
  Write(bytes);
  uint64_t digest = 0;
  ASSERT_EQ(noErr, TextDigest(File("data.tsv"), &digest));
  EXPECT_EQ(Whole<WideDigest64>(bytes), digest);
}

}  // namespace
