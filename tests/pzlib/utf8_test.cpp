/*
 * Tests pzlib's UTF-8 helpers and its secret masking. These cover trimming Unicode white space,
 * case-folded comparison, upper-casing, and replacing a secret with one star per character rather
 * than per byte. Invalid or overlong byte sequences are expected to pass through unchanged rather
 * than count as characters.
 */
#include "pzlib/utf8.hpp"
#include "pzlib/mask.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, want;
  } const kCases[] = {
      {" \t a b \r", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // NBSP and ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},      // invalid bytes are kept
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},  // an overlong blank is no blank
      {"   ", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(pzlib::trimSpace(c.in), c.want) << c.in;
}

TEST(EqualFold, FoldsCaseOnly) {
  EXPECT_TRUE(pzlib::equalFold("ServicePort", "serviceport"));
  EXPECT_TRUE(pzlib::equalFold("\xCE\xA3", "\xCF\x83"));  // Σ σ
  EXPECT_FALSE(pzlib::equalFold("port", "ports"));
  EXPECT_FALSE(pzlib::equalFold("a", "b"));
}

TEST(ToUpper, MapsUnicode) {
  EXPECT_EQ(pzlib::toUpper("y"), "Y");
  EXPECT_EQ(pzlib::toUpper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");  // été
  EXPECT_EQ(pzlib::toUpper("中文"), "中文");
}

TEST(Mask, StarPerCharacter) {
  EXPECT_EQ(pzlib::maskSecret("1234"), "****");
  EXPECT_EQ(pzlib::maskSecret("密碼"), "**");
  EXPECT_EQ(pzlib::maskIn("a;Password=1234;b=1234", "1234"), "a;Password=****;b=****");
  // An empty secret leaves the text unchanged.
  EXPECT_EQ(pzlib::maskIn("a;Password=;", ""), "a;Password=;");
}

}  // namespace
