// Names of frames, arrowheads and blends, the quote context and the engine's set-up.
#include <gtest/gtest.h>

#include <string>

#include "mac/MacMemory.h"
#include "xpress/XPXTensions.h"
#include "xtension/sigilo.h"

namespace {

std::string S(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : "(none)"; }

TEST(SigiloNames, BitmapFrames) {
  const std::pair<SInt32, const char*> cases[] = {
      {5, "Yearbook"}, {10, "Certificate"}, {13, "Coupon"}, {15, "Deco Shadow"}, {16, "Deco Plain"},
      {17, "Maze"},    {18, "Ornate"},      {19, "Op Art1"}, {20, "Op Art2"},    {14, nullptr},
      {0, nullptr},    {-1, nullptr},       {21, nullptr}};
  for (const auto& [code, name] : cases) {
    Str255 out = {3, 'o', 'l', 'd'};
    EXPECT_EQ(sigilo_getbitmapframename(out, code), name ? 1 : 0) << code;
    EXPECT_EQ(S(out), name ? name : "old") << code;
    EXPECT_EQ(sigilo_getbitmapframename(nullptr, code), name ? 1 : 0) << code;
  }
}

TEST(SigiloNames, ArrowheadsAndBlends) {
  const char* caps[] = {"Plain", "Right", "Left", "Right Feathered", "Left Feathered", "Double"};
  for (SInt32 i = 0; i < 6; ++i) EXPECT_EQ(S(sigilo_getendcapsname(i)), caps[i]);
  EXPECT_EQ(sigilo_getendcapsname(6), nullptr);
  EXPECT_EQ(sigilo_getendcapsname(-1), nullptr);

  const std::tuple<SInt32, const char*, const char*> blends[] = {
      {0, "Solid", "S"},         {10000, "Linear", "L"}, {27672, "Mid-Linear", "M"}, {27673, "Rectangular", "R"},
      {27674, "Diamond", "D"},   {27675, "Circular", "C"}, {27676, "Full Circular", "F"}};
  for (SInt16 row = 0; row < 7; ++row) {
    const auto& [kind, name, abbrev] = blends[row];
    EXPECT_EQ(sigilo_getblendstyle(kind), row);
    EXPECT_EQ(sigilo_getblendstylekind(row), kind);
    EXPECT_EQ(S(sigilo_getblendstylename(row)), name);
    EXPECT_EQ(S(sigilo_getblendstyleabbrev(row)), abbrev);
  }
  EXPECT_EQ(sigilo_getblendstyle(5), -1);
  EXPECT_EQ(sigilo_getblendstyleabbrev(7), nullptr);
  EXPECT_EQ(sigilo_getblendstyleabbrev(-1), nullptr);
}

TEST(SigiloNames, QuoteContext) {
  const std::tuple<SInt32, SInt32, SInt16> cases[] = {
      {7, '"', 1},      {9, '"', 1},      {11, '\'', 1},    {12, '"', 1},     {13, '"', 1},   {15, '"', 1},
      {30, '"', 1},     {' ', '\'', 1},   {0x2002, '"', 1}, {0x2008, '"', 1}, {0x3000, '"', 1},  // host white space
      {0x00A0, '"', 1}, {10, '"', 1},     {'(', '"', 1},    {'[', '\'', 1},   {'{', '"', 1},  {0x201C, '\'', 1},
      {0x2018, '"', 1}, {0x2018, '\'', 0}, {'a', '"', 0},   {'a', '\'', 0},   {0x201D, '"', 0}, {')', '"', 0},
      {-1, '"', 0},     {0x110000, '"', 0}};
  for (const auto& [previous, quote, opens] : cases)
    EXPECT_EQ(sigilo_ispreopen(previous, quote), opens) << std::hex << previous << " " << quote;
}

typedef SInt32 (*AddEntry)(void*);

TEST(SigiloSetup, IndexXTension) {
  const std::pair<OzXPXTensionState, SInt16> cases[] = {{OzXPXTensionState::present, 1},
                                                         {OzXPXTensionState::absent, 0},
                                                         {OzXPXTensionState::refusesToFill, 0},
                                                         {OzXPXTensionState::present, 1}};
  for (const auto& [state, have] : cases) {
    OzXPSetIndexXTension(state);
    sigilo_xtsetup();
    EXPECT_EQ(sigilo_haveindexxt, have);
  }
  // The add-entry operation is the group's first.
  OzXPResetXTensions();
  OzXPSetIndexUnitsInserted(3);
  sigilo_xtsetup();
  ASSERT_EQ(sigilo_haveindexxt, 1);
  AddEntry add = reinterpret_cast<AddEntry>(reinterpret_cast<XPFuncPtr*>(*indexfuncs)[0]);
  EXPECT_EQ(add(nullptr), 3);
  EXPECT_EQ(OzXPIndexEntriesAdded(), 1);
  OzXPResetXTensions();
}

}  // namespace
