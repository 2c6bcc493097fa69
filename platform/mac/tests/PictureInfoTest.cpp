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
  const std::string text = "this is no picture at all";
  EXPECT_FALSE(OzPictureSize(text.data(), text.size(), &w, &h));
  EXPECT_FALSE(OzPictureSize(nullptr, 10, &w, &h));
  EXPECT_FALSE(OzPictureSize(png.data(), 0, &w, &h));
  EXPECT_FALSE(OzPictureDecodes(nullptr, 0, 1, 1));
}
