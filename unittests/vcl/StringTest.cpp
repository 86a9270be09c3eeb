// AnsiString semantics: 1-based positions, the class library's clamping rules, trimming of
// control characters, and the conversions the system relies on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace {

// Each case is checked through both the member and the free function, whose arguments come in the
// other order (substring first); the match is case-sensitive, so "B" in "abc" gives 0, and an
// empty substring gives 0 even inside a non-empty text.
TEST(AnsiStringTest, PosIsOneBasedAndZeroWhenAbsentOrEmpty) {
    struct Case {
        const char* text;
        const char* sub;
        int pos;
    } cases[] = {
        {"ABCABC", "A", 1}, {"ABCABC", "CA", 3}, {"ABCABC", "ABCABC", 1}, {"ABCABC", "X", 0},
        {"ABCABC", "ABCABCD", 0}, {"ABC", "", 0}, {"", "A", 0}, {"", "", 0}, {"abc", "B", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiString(c.text).Pos(c.sub), c.pos) << c.text << " / " << c.sub;
        EXPECT_EQ(Pos(c.sub, c.text), c.pos) << c.text << " / " << c.sub;
    }
}

// Indices below 1 count as 1 ({0, 2} and {-5, 2} give "He"); an index past the end or a count of 0
// or less gives an empty result; a count of 2147483647 from index 3 gives "llo" without
// overflowing.
TEST(AnsiStringTest, SubStringClampsLikeCopy) {
    struct Case {
        int index, count;
        const char* result;
    } cases[] = {
        {1, 3, "Hel"}, {2, 2, "el"},    {5, 1, "o"},     {5, 10, "o"},  {6, 1, ""},  {7, 1, ""},
        {0, 2, "He"},  {-5, 2, "He"},   {1, 0, ""},      {1, -1, ""},   {3, 2147483647, "llo"},
        {1, 5, "Hello"},
    };
    const AnsiString s("Hello");
    for (const Case& c : cases)
        EXPECT_EQ(s.SubString(c.index, c.count), c.result) << c.index << "," << c.count;
    EXPECT_EQ(AnsiString().SubString(1, 1), "");
}

TEST(AnsiStringTest, TrimRemovesEveryCharacterUpToSpace) {
    // The explicit length of 14 keeps the embedded \x00 byte, and the literal is split after \x1F
    // so the hex escape does not swallow the 'A'. Every byte up to 0x20, \x00 included, counts as
    // blank, while \x7F is kept.
    const AnsiString s(std::string("\x01\t\r\n \x1F" "A B\x7F" " \x00\x20\x0B", 14));
    EXPECT_EQ(s.Trim(), "A B\x7F");
    EXPECT_EQ(s.TrimLeft(), AnsiString(std::string("A B\x7F \x00\x20\x0B", 8)));
    EXPECT_EQ(s.TrimRight(), AnsiString(std::string("\x01\t\r\n \x1F" "A B\x7F", 10)));
    EXPECT_EQ(Trim("   "), "");
    // Bytes above 0x7F (UTF-8 sequences) are text, not blanks.
    EXPECT_EQ(Trim("\xC3\xA9 "), "\xC3\xA9");
}

TEST(AnsiStringTest, EditingOperations) {
    struct InsertCase {
        int index;
        const char* result;
    } inserts[] = {{1, "xyABC"}, {2, "AxyBC"}, {4, "ABCxy"}, {9, "ABCxy"}, {0, "xyABC"}, {-3, "xyABC"}};
    // An index below 1 inserts at the front, and one beyond the end appends, so {9} gives "ABCxy".
    for (const InsertCase& c : inserts) {
        AnsiString s("ABC");
        EXPECT_EQ(s.Insert("xy", c.index), c.result) << c.index;
    }
    struct DeleteCase {
        int index, count;
        const char* result;
    } deletes[] = {{1, 1, "BCDE"}, {2, 2, "ADE"}, {4, 9, "ABC"}, {6, 1, "ABCDE"}, {0, 2, "ABCDE"}, {2, 0, "ABCDE"}};
    // A count running past the end deletes up to the end ({4, 9} gives "ABC"). Unlike Insert, an
    // index of 0 or one past the end leaves the text unchanged, and so does a count of 0.
    for (const DeleteCase& c : deletes) {
        AnsiString s("ABCDE");
        EXPECT_EQ(s.Delete(c.index, c.count), c.result) << c.index << "," << c.count;
    }
    AnsiString s("ABCDE");
    EXPECT_EQ(s.SetLength(2), "AB");
    // Growing the string adds bytes that the next check expects to read as '\0'.
    s.SetLength(4);
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s[4], '\0');
    // Only ASCII letters change case; the UTF-8 bytes of é pass through untouched.
    EXPECT_EQ(AnsiString("aBc-\xC3\xA9").UpperCase(), "ABC-\xC3\xA9");
    EXPECT_EQ(AnsiString("AbC").LowerCase(), "abc");
}

// Valid indices run from 1 to Length(); 0 and Length() + 1 both throw ERangeError.
TEST(AnsiStringTest, IndexingIsOneBasedAndChecked) {
    AnsiString s("abc");
    EXPECT_EQ(s[1], 'a');
    EXPECT_EQ(s[3], 'c');
    s[2] = 'X';
    EXPECT_EQ(s, "aXc");
    EXPECT_THROW(s[0], ERangeError);
    EXPECT_THROW(s[4], ERangeError);
}

TEST(AnsiStringTest, ConstructionConcatenationAndComparison) {
    EXPECT_EQ(AnsiString(static_cast<const char*>(nullptr)), "");
    EXPECT_STREQ(AnsiString().c_str(), "");
    EXPECT_EQ(AnsiString('x'), "x");
    EXPECT_EQ(AnsiString(-42), "-42");
    EXPECT_EQ(AnsiString(4000000000u), "4000000000");
    EXPECT_EQ(AnsiString(static_cast<int64_t>(-9000000000LL)), "-9000000000");
    EXPECT_EQ(AnsiString(12.5), "12.5");
    // A double is written with 15 significant digits, so 1/3 gives fifteen 3s.
    EXPECT_EQ(AnsiString(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(AnsiString("abc", 2), "ab");

    // The chars are appended as characters, not as numbers.
    AnsiString s = "Drive" + AnsiString(" ") + 'C' + ':' + "\\";
    s += "dir";
    s += '\\';
    EXPECT_EQ(s, "Drive C:\\dir\\");
    const std::string std = s;
    EXPECT_EQ(std, "Drive C:\\dir\\");
    EXPECT_EQ(AnsiString(std::string("x")) + std::string("y"), "xy");

    EXPECT_TRUE(AnsiString("abc") < AnsiString("abd"));
    // Comparison is byte-wise, so a prefix sorts first; only AnsiCompareIC ignores case.
    EXPECT_TRUE(AnsiString("ab") < "abc");
    EXPECT_TRUE(AnsiString("b") >= AnsiString("a"));
    EXPECT_TRUE("abc" == AnsiString("abc"));
    EXPECT_TRUE(AnsiString("abc") != "ABC");
    EXPECT_EQ(AnsiString("abc").AnsiCompareIC("ABC"), 0);

    std::ostringstream out;
    out << AnsiString("shown");
    EXPECT_EQ(out.str(), "shown");
}

TEST(AnsiStringTest, SprintfMembersReplaceOrAppend) {
    AnsiString s("old");
    // sprintf replaces the old "old" and takes an AnsiString for %s, while cat_sprintf appends;
    // printf and cat_printf return the number of characters written (3, then 2).
    EXPECT_EQ(s.sprintf("%d-%s", 7, AnsiString("x")), "7-x");
    s.cat_sprintf(" %04X", 0xBEEFu);
    EXPECT_EQ(s, "7-x BEEF");
    EXPECT_EQ(s.printf("%s", "abc"), 3);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.cat_printf("%c%c", 'd', 'e'), 2);
    EXPECT_EQ(s, "abcde");
}

TEST(AnsiStringTest, ToIntFollowsStrToInt) {
    // Leading blanks and a 0x prefix are accepted ("0x1F" gives 31). Trailing junk makes ToIntDef
    // return its default, and an empty text throws EConvertError.
    EXPECT_EQ(AnsiString("  42").ToInt(), 42);
    EXPECT_EQ(AnsiString("0x1F").ToInt(), 31);
    EXPECT_EQ(AnsiString("4x").ToIntDef(-1), -1);
    EXPECT_THROW(AnsiString("").ToInt(), EConvertError);
    EXPECT_DOUBLE_EQ(AnsiString("12.5").ToDouble(), 12.5);
}

// Backslash and slash both separate. A drive root keeps its delimiter in ExtractFileDir, and the
// dot in "dir.d" is no extension because only the name part is searched.
TEST(SysUtilsTest, FileNamesOfWindowsAndHostPaths) {
    struct Case {
        const char* path;
        const char* filePath;
        const char* fileDir;
        const char* fileName;
        const char* ext;
    } cases[] = {
        {"C:\\Log\\device.log", "C:\\Log\\", "C:\\Log", "device.log", ".log"},
        {"C:\\device.log", "C:\\", "C:\\", "device.log", ".log"},
        {"C:device", "C:", "C:", "device", ""},
        {"device", "", "", "device", ""},
        {"C:\\dir.d\\name", "C:\\dir.d\\", "C:\\dir.d", "name", ""},
        {"\\\\.\\PhysicalDrive1", "\\\\.\\", "\\\\.", "PhysicalDrive1", ""},
        {"/opt/q/Orventa", "/opt/q/", "/opt/q", "Orventa", ""},
        {"C:\\Log\\", "C:\\Log\\", "C:\\Log", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(ExtractFileDir(c.path), c.fileDir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Log"), "C:\\Log\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Log\\"), "C:\\Log\\");
    // An empty path becomes a lone delimiter.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\Log\\"), "C:\\Log");
    // The dot in the directory "a.b" is ignored: a name without an extension gets the new one
    // appended.
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\dump.bin", ".txt"), "C:\\a.b\\dump.txt");
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\dump", ".txt"), "C:\\a.b\\dump.txt");
    EXPECT_EQ(ExtractFileDrive("C:\\x"), "C:");
}

}  // namespace
