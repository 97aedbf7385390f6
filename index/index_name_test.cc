#include "index/index_name.h"

#include <gtest/gtest.h>

#include <string>


namespace {

std::string index_name_of(const std::string& name) {
  std::string buffer = name + std::string(sizeof kIndexExtension, '\0');
  EXPECT_EQ(prepare_index_name(buffer.data()), kIndexNameReady) << name;
  return buffer.c_str();
}

TEST(IndexName, DerivedFromTheHelpFileName) {
  struct Case {
    const char* help;
    const char* index;
  } cases[] = {
      {"Myhelp.txt", "Myhelp.hnx"},
      {"MYHELP", "MYHELP.hnx"},
      {"help.t", "help.hnx"},
      {"help.", "help.hnx"},
      {"help.text", "help.text.hnx"},
      {"a.b.c", "a.b.hnx"},
      {"C:\\HELP\\MENU.TXT", "C:\\HELP\\MENU.hnx"},
      {"c:\\my.dir\\help", "c:\\my.dir\\help.hnx"},
      {"a", "a.hnx"},
      {".", ".hnx"},
      {"lumora", "lumora.hnx"},
      {"dir/sub.d/topics", "dir/sub.d/topics.hnx"},
      // A dot before the last "/" belongs to a directory, not an extension.
      {"q.d/x", "q.d/x.hnx"},
      {"./ab", "./ab.hnx"},
      {"../a", "../a.hnx"},
      {"./", "./.hnx"},
      {"a.b/c.t", "a.b/c.hnx"},
      {"d/.x", "d/.hnx"},
#ifdef _WIN32
      // Windows ends a folder at "\\" as at "/", and a drive at ":".
      {"c:\\a.b\\x", "c:\\a.b\\x.hnx"},
      {"d.x\\h", "d.x\\h.hnx"},
      {"v1.2\\a", "v1.2\\a.hnx"},
      {"..\\a", "..\\a.hnx"},
      {".\\x", ".\\x.hnx"},
      {"d\\.x", "d\\.hnx"},
      {"C:x", "C:x.hnx"},
      {"C:.x", "C:.hnx"},
      {"C:a.t", "C:a.hnx"},
#else
      // Elsewhere "\\" and ":" are ordinary characters of a name.
      {"c:\\a.b\\x", "c:\\a.hnx"},
      {"d.x\\h", "d.hnx"},
      {"a.b:c", "a.hnx"},
#endif
  };
  for (const Case& k : cases) EXPECT_EQ(index_name_of(k.help), k.index) << k.help;
  // Longer than 40 characters: held whole.
  std::string longer(60, 'n');
  EXPECT_EQ(index_name_of(longer + ".txt"), longer + ".hnx");
}

TEST(IndexName, ReservedNameAnywhereInAnyCase) {
  for (const char* name : {"lumora.txt", "c:\\doc\\Lumora.Txt", "oldlumora.txt", "LUMORA.TXT.BAK",
                           "C:\\HELP\\lumora.txt"}) {
    EXPECT_TRUE(is_reserved_name(name)) << name;
  }
  for (const char* name : {"lumora", "LUMORA.TX", "lumora_txt", "lumora.tx", ""}) {
    EXPECT_FALSE(is_reserved_name(name)) << name;
  }
  // The whole name counts, however long.
  EXPECT_TRUE(is_reserved_name((std::string(100, 'x') + "/lumora.txt").c_str()));
}

TEST(IndexName, ReservedNameIsRefusedAndLeftAsItIs) {
  char name[] = "lumora.txt\0\0\0\0\0";
  EXPECT_EQ(prepare_index_name(name), kIndexNameReserved);
  EXPECT_STREQ(name, "lumora.txt");
}

// make_index_name gives every program the same name, in its storage or,
// for a name longer than that, in a block of its own.
TEST(IndexName, MadeForShortAndLongNamesAndRefusedForTheReservedOne) {
  static IndexName name;
  for (size_t length : {size_t{1}, sizeof name.storage - sizeof kIndexExtension - 1,
                        sizeof name.storage - sizeof kIndexExtension, size_t{70000}}) {
    const std::string help = std::string(length, 'h') + ".txt";
    ASSERT_EQ(make_index_name(help.c_str(), &name), kIndexNameReady) << length;
    EXPECT_EQ(name.text, index_name_of(help)) << length;
    EXPECT_EQ(name.text == name.storage, help.size() < sizeof name.storage - sizeof kIndexExtension) << length;
    release_index_name(&name);
    EXPECT_EQ(name.text, nullptr);
  }
  EXPECT_EQ(make_index_name("c:\\doc\\Lumora.Txt", &name), kIndexNameReserved);
  EXPECT_EQ(name.text, nullptr);
}

}  // namespace
