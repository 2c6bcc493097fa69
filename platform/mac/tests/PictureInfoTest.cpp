#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "mac/OzPictureInfo.h"

namespace {

std::string Example(const std::string& name) {
  std::ifstream in(std::string(OZ_EXAMPLES_DIR) + "/images/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PictureInfo, RealFilesGiveTheirSizeAndDecode) {
  const struct {
    const char* file;
    int32_t width, height;
  } cases[] = {{"product-120x80.png", 120, 80}, {"square-10.png", 10, 10}, {"product-64x48.jpg", 64, 48},
               {"product-96x64-300dpi-exif.jpg", 96, 64}};
  for (const auto& c : cases) {
    const std::string bytes = Example(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(OzPictureSize(bytes.data(), bytes.size(), &w, &h)) << c.file;
    EXPECT_EQ(w, c.width) << c.file;
    EXPECT_EQ(h, c.height) << c.file;
    EXPECT_TRUE(OzPictureDecodes(bytes.data(), bytes.size(), w, h)) << c.file;
    EXPECT_FALSE(OzPictureDecodes(bytes.data(), bytes.size(), w + 1, h)) << c.file;
  }
}

TEST(PictureInfo, BytesThatPromiseMoreThanTheyHoldAreRefused) {
  const std::string png = Example("product-120x80.png");
  ASSERT_GT(png.size(), 100u);
  // The header is whole, the pixels are cut: the size reads, the decoding fails.
  const std::string cut = png.substr(0, 60);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(OzPictureSize(cut.data(), cut.size(), &w, &h));
  EXPECT_FALSE(OzPictureDecodes(cut.data(), cut.size(), w, h));
  // The same for a JPEG file, whose reader would fill in what is missing.
  const std::string jpeg = Example("product-64x48.jpg");
  const size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  const std::string cutJPEG = jpeg.substr(0, scan + 40);  // into the scan's data
  EXPECT_TRUE(OzPictureSize(cutJPEG.data(), cutJPEG.size(), &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_FALSE(OzPictureDecodes(cutJPEG.data(), cutJPEG.size(), 64, 48));
  const std::string text = "this is no picture at all";
  EXPECT_FALSE(OzPictureSize(text.data(), text.size(), &w, &h));
  EXPECT_FALSE(OzPictureSize(nullptr, 10, &w, &h));
  EXPECT_FALSE(OzPictureSize(png.data(), 0, &w, &h));
  EXPECT_FALSE(OzPictureDecodes(nullptr, 0, 1, 1));
}

// What the decoder would be unsafe with is refused or mended before it sees the bytes: a
// JPEG's damaged table also when fill bytes come before its start marker, and a PNG's empty
// data chunk before its data, which is dropped (it carries nothing) so the picture reads as it is.
TEST(PictureInfo, WhatTheDecoderCannotTakeIsRefusedOrMendedFirst) {
  const std::string png = Example("square-10.png");
  ASSERT_GT(png.size(), 33u);
  const std::string emptyData("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12);
  const std::string padded = png.substr(0, 33) + emptyData + png.substr(33);  // after the header chunk
  int32_t w = 0, h = 0;
  ASSERT_TRUE(OzPictureSize(padded.data(), padded.size(), &w, &h));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  EXPECT_TRUE(OzPictureDecodes(padded.data(), padded.size(), 10, 10));
  // Bytes after the end chunk are no chunk; a chunk that claims more than the file holds is a
  // file cut short, which is not decoded (the decoder would make room for the claim first).
  const std::string trailing = png + std::string("\x7F\xFF\xFF\xF0", 4) + "junk";
  EXPECT_TRUE(OzPictureDecodes(trailing.data(), trailing.size(), 10, 10));
  std::string claims = png;
  claims.replace(33, 4, std::string("\x7F\xFF\xFF\xF0", 4));  // the data chunk's length
  ASSERT_TRUE(OzPictureSize(claims.data(), claims.size(), &w, &h));
  EXPECT_FALSE(OzPictureDecodes(claims.data(), claims.size(), 10, 10));

  const std::string jpeg = Example("product-64x48.jpg");
  const size_t table = jpeg.find("\xFF\xC4");
  ASSERT_NE(table, std::string::npos);
  std::string damaged = jpeg;
  for (size_t i = table + 5; i < table + 21; ++i) damaged[i] = char(0xFF);  // 16 x 255 codes
  for (const std::string& bytes : {damaged, "\xFF" + damaged, "\xFF\xFF\xFF" + damaged}) {
    EXPECT_FALSE(OzJPEGTablesSound(bytes.data(), bytes.size()));
    EXPECT_FALSE(OzPictureSize(bytes.data(), bytes.size(), &w, &h));
    EXPECT_FALSE(OzPictureDecodes(bytes.data(), bytes.size(), 64, 48));
  }
  const std::string filled = "\xFF\xFF" + jpeg;
  EXPECT_TRUE(OzJPEGTablesSound(filled.data(), filled.size()));

  // A PNM file's header is checked before the decoder reads it: numbers past an int are
  // refused wherever they stand among the comments, samples cut short do not decode, and a
  // colour file of two-byte samples decodes (the decoder would write past its buffer for it).
  const std::string grey(6, '\x80');
  const struct {
    std::string bytes;
    bool sized, decodes;
  } pnm[] = {{"P5\n# made by hand\n3 2\n255\n" + grey, true, true},
             {"P5 3 2 255\n" + grey, true, true},
             {"P5 3 2 255\n" + grey.substr(1), true, false},
             {"P5 3 2 65535\n" + grey + grey, true, true},
             {"P5 3 2 65535\n" + grey + grey.substr(1), true, false},
             {"P6 3 2 255\n" + grey + grey + grey, true, true},
             {"P6 3 2 65535\n" + grey + grey + grey + grey + grey + grey, true, true},
             {"P6 33 633 5751P5751P", true, false},
             {"P6" + std::string(107, '3') + "P56P", false, false},
             {"P5\n2147483648 2\n255\n" + grey, false, false},
             {"P5 3\n#\r99999999999 255\n" + grey, false, false},
             {"P5 3 2 99999999999\n" + grey, false, false},
             {"P5 2147483647 2147483647 65535\n" + grey, true, false}};
  for (const auto& c : pnm) {
    const std::string head = c.bytes.substr(0, 24);
    w = h = 0;
    EXPECT_EQ(OzPictureSize(c.bytes.data(), c.bytes.size(), &w, &h), c.sized) << head;
    EXPECT_EQ(OzPictureDecodes(c.bytes.data(), c.bytes.size(), w, h), c.decodes) << head;
    if (c.decodes) {
      EXPECT_EQ(w, 3) << head;
      EXPECT_EQ(h, 2) << head;
    }
  }
  // The other formats the decoder reads from whatever it is given: a file cut short in its
  // pixels does not decode (the decoder would take zeros for what is missing).
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
  };
  std::string tga(18, '\0');
  tga[2] = 2;  // uncompressed true colour, 3 x 2, 24 bits
  tga[12] = 3;
  tga[14] = 2;
  tga[16] = 24;
  std::string bmp = "BM";
  for (uint32_t v : {54u + 16u, 0u, 54u, 40u, 3u, 2u}) le(bmp, v, 4);
  le(bmp, 1, 2);
  le(bmp, 24, 2);
  for (uint32_t v : {0u, 24u, 2835u, 2835u, 0u, 0u}) le(bmp, v, 4);
  const std::string tgaPixels(18, '\x40'), bmpPixels(24, '\x40');
  const struct {
    std::string bytes;
    bool sized, decodes;
  } others[] = {{tga + tgaPixels, true, true},
                {tga + tgaPixels.substr(0, 17), true, false},
                {bmp + bmpPixels, true, true},
                {bmp + bmpPixels.substr(0, 20), true, false}};
  for (const auto& c : others) {
    w = h = 0;
    EXPECT_EQ(OzPictureSize(c.bytes.data(), c.bytes.size(), &w, &h), c.sized) << c.bytes.size();
    EXPECT_EQ(OzPictureDecodes(c.bytes.data(), c.bytes.size(), 3, 2), c.decodes) << c.bytes.size();
  }
}
