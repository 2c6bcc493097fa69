/*
 * Pins the text classes to literal results: UTF-8 and UTF-16 views, the copy to wide characters,
 * comparison, key translation, the system-script converter and the stream forms. The tests build
 * their own strings, but the translator handed to OzSetStringTranslator outlives the call that
 * sets it, so the test that installs it also removes it.
 */
#include "indesign/PMString.h"

#include <gtest/gtest.h>

#include "indesign/CTUnicodeTranslator.h"
#include "indesign/IPMStream.h"
#include "indesign/WideString.h"

TEST(PMString, TextInUTF8AndUTF16) {
  PMString s("caf\xC3\xA9 \xF0\x9F\x98\x80");
  // Four units for "café", one for the space and a surrogate pair for the emoji make 7, while the
  // pair counts as one character, giving 6.
  EXPECT_EQ(s.NumUTF16TextChars(), 7);
  EXPECT_EQ(s.CharCount(), 6);
  EXPECT_EQ(s.GetUTF16Buffer()[7], 0);
  EXPECT_EQ(s.GetUTF8(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_TRUE(s.GetTranslatable()) << "literals are keys";
  // The literal is split because a hex escape swallows the hex digits after it, and b is one.
  PMString bad("a\xFF" "b");  // not UTF-8: marked, not dropped
  EXPECT_EQ(bad.NumUTF16TextChars(), 3);
  EXPECT_EQ(bad.GetUTF16Buffer()[1], 0xFFFD);

  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  s.AppendUTF32(0x1F600);
  // Source and destination are the same string, so growing it must not lose the two units being
  // copied.
  s.Append(s);
  EXPECT_EQ(s.NumUTF16TextChars(), 4);

  WideString w(PMString("ab"));
  EXPECT_EQ(w.Length(), 2);
  EXPECT_EQ(w.Units()[1], 'b');
}

TEST(PMString, WideCharactersJoinPairsAndCut) {
  PMString s("a\xF0\x9F\x98\x80" "bc");
  wchar_t buf[4] = {1, 1, 1, 1};
  // Four slots hold three characters and the terminator: the pair fills one wchar_t, c is cut, and
  // the returned count omits the terminator.
  EXPECT_EQ(s.GetWChar_tString(buf, 4), 3);
  EXPECT_EQ(std::wstring(buf), std::wstring(L"a\U0001F600b"));
  EXPECT_EQ(s.GetWChar_tString(buf, 0), 0);
  EXPECT_EQ(s.GetWChar_tString(buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
}

TEST(PMString, Comparison) {
  struct {
    const char* a;
    const char* b;
    int32_t exact, caseless;
  } cases[] = {
      {"abc", "abc", 0, 0},   {"ABC", "abc", -1, 0},        {"abc", "abd", -1, -1},
      {"abcd", "ABC", 1, 1},  {"", "", 0, 0},               {"", "a", -1, -1},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", -1, 0},  // Été, éTÉ
  };
  for (auto& c : cases) {
    EXPECT_EQ(PMString(c.a).Compare(true, PMString(c.b)), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(PMString(c.a).Compare(false, PMString(c.b)), c.caseless) << c.a << " " << c.b;
  }
  EXPECT_TRUE(PMString("Tabulon").IsEqual(PMString("TABULON"), false));
}

TEST(PMString, TranslationReplacesKeysOnce) {
  OzSetStringTranslator([](const PMString& key, PMString* out) {
    if (!key.IsEqual(PMString("43A1mUpdate"))) return false;
    *out = PMString("Update Document");
    return true;
  });
  PMString key("43A1mUpdate"), unknown("No such key"), user("43A1mUpdate");
  user.SetTranslatable(false);
  key.Translate();
  unknown.Translate();
  user.Translate();
  EXPECT_EQ(key.GetUTF8(), "Update Document");
  EXPECT_FALSE(key.GetTranslatable());
  EXPECT_EQ(unknown.GetUTF8(), "No such key");
  EXPECT_EQ(user.GetUTF8(), "43A1mUpdate");
  OzSetStringTranslator(nullptr);
  PMString again("43A1mUpdate");
  again.Translate();
  EXPECT_EQ(again.GetUTF8(), "43A1mUpdate");
}

TEST(CTUnicodeTranslator, SystemScriptNeverFails) {
  CTUnicodeTranslator* t = CTUnicodeTranslator::Instance();
  // The surrogate pair gives one question mark, as do the ideograph and the lone low surrogate, so
  // six units become five bytes.
  const UniChar text[] = {'a', 0x20AC, 0xD83D, 0xDE00, 0x4E00, 0xDE00};
  UInt8 bytes[8];
  int32_t read = 0;
  EXPECT_EQ(t->TextCharToChar(text, 6, bytes, 8, &read), 5);
  EXPECT_EQ(read, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "a\xDB???");
  EXPECT_EQ(t->TextCharToChar(text, 6, bytes, 2, &read), 2);
  EXPECT_EQ(read, 2);
  UniChar back[3];
  EXPECT_EQ(t->CharToTextChar(bytes, 2, back, 3), 2);
  EXPECT_EQ(back[1], 0x20AC);
}

TEST(PMString, PersistentFormsRoundTrip) {
  PMString user("caf\xC3\xA9 \xF0\x9F\x98\x80"), key("43A1cUpDoc");
  user.SetTranslatable(false);
  WideString wide(PMString("wide"));
  K2MemoryStream out;
  user.ReadWrite(&out);
  key.ReadWrite(&out);
  wide.ReadWrite(&out);

  K2MemoryStream in(out.Bytes());
  PMString user2, key2;
  WideString wide2;
  // Reads must follow the order of the writes.
  user2.ReadWrite(&in);
  key2.ReadWrite(&in);
  wide2.ReadWrite(&in);
  EXPECT_EQ(in.GetStreamState(), IPMStream::kStreamStateGood);
  EXPECT_EQ(user2, user);
  EXPECT_FALSE(user2.GetTranslatable());
  EXPECT_EQ(key2, key);
  EXPECT_TRUE(key2.GetTranslatable());
  EXPECT_EQ(wide2, wide);
}
