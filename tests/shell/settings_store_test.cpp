/*
 * Checks the settings store against real files in a throwaway folder: open creates the folder and
 * loads the string entries of settings.json, write_entry changes only what the store holds, and
 * flush writes every entry out. Each test builds a broken, linked or blocked file by hand, opens a
 * store on it, and then compares what read_entry returns or what the saved file parses to as JSON.
 * Every test, and every case of the loop, owns its own TempFolder, so no file from one can reach
 * another.
 */
#include "console/shell/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/shell/temp_folder.h"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before any later line opens it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsStore, CreatesItsFolderAndReadsBackWhatItFlushed) {
  TempFolder temp;
  // Neither level exists yet, and the last name has a space, so open has to create the whole chain
  // of folders.
  fs::path folder = temp.path() / "deeper" / "QUILM Console";
  {
    // The store dies at the end of this block, so the file is read back with no store open on it.
    auto store = SettingsStore::open(folder);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(store->read_entry("key_bindings"), std::nullopt);
    store->write_entry("key_bindings", "Up=Up;A=Z");
    store->write_entry("window", "{\"width\":720}");
    // Only the later value may reach the file: the key appears once in the parsed document below.
    store->write_entry("key_bindings", "Up=W");  // replaces
    store->flush();
    EXPECT_EQ(store->file(), folder / "settings.json");
  }
  // The window entry is JSON text kept as a string value, not a nested object, and it comes back
  // byte for byte.
  auto doc = nlohmann::json::parse(read_text(folder / "settings.json"));
  EXPECT_EQ(doc, nlohmann::json({{"key_bindings", "Up=W"}, {"window", "{\"width\":720}"}}));
  // Nothing else is left in the folder: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A second store on the same folder can only know these values from the file written by the
  // first.
  auto again = SettingsStore::open(folder);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->read_entry("key_bindings"), "Up=W");
  EXPECT_EQ(again->read_entry("window"), "{\"width\":720}");
}

TEST(SettingsStore, FlushReplacesTheFileInsteadOfWritingIntoIt) {
  TempFolder temp;
  auto store = SettingsStore::open(temp.path());
  ASSERT_NE(store, nullptr);
  store->write_entry("a", "first");
  store->flush();
  // A second name for the first file keeps its content only if the next flush writes a
  // new file and renames it over the old name.
  ASSERT_EQ(::link((temp.path() / "settings.json").c_str(), (temp.path() / "old").c_str()), 0);
  store->write_entry("a", "second");
  store->flush();
  // The hard link still shows the first content, so the second flush did not truncate and rewrite
  // the old file in place.
  EXPECT_EQ(nlohmann::json::parse(read_text(temp.path() / "old"))["a"], "first");
  EXPECT_EQ(nlohmann::json::parse(read_text(temp.path() / "settings.json"))["a"], "second");
}

TEST(SettingsStore, AFileThatIsALinkIsSavedThroughIt) {
  TempFolder temp;
  fs::create_directory(temp.path() / "dotfiles");
  fs::create_directory(temp.path() / "QUILM Console");
  write_text(temp.path() / "dotfiles" / "quilm.json", "{}");
  // The target is relative, resolved from the link's own folder into dotfiles.
  fs::create_symlink("../dotfiles/quilm.json", temp.path() / "QUILM Console" / "settings.json");
  auto store = SettingsStore::open(temp.path() / "QUILM Console");
  ASSERT_NE(store, nullptr);
  store->write_entry("a", "b");
  store->flush();
  // After flush the name is still a link and its target holds the entry, so saving went through
  // the link instead of putting a plain file in its place.
  EXPECT_TRUE(fs::is_symlink(temp.path() / "QUILM Console" / "settings.json"));
  EXPECT_EQ(nlohmann::json::parse(read_text(temp.path() / "dotfiles" / "quilm.json"))["a"], "b");
}

TEST(SettingsStore, UnreadableOrBrokenFileGivesAnEmptyStoreThatStillSaves) {
  // None of these is a JSON object: empty text, plain words, an object cut short, an array, a bare
  // string, and stray bytes ahead of an empty object.
  const std::string contents[] = {
      "",
      "not json at all",
      "{\"key_bindings\": \"Up=W\"",  // cut short
      "[\"key_bindings\", \"Up=W\"]",
      "\"key_bindings\"",
      "\xff\xfe{}",
  };
  for (const std::string& content : contents) {
    TempFolder temp;
    write_text(temp.path() / "settings.json", content);
    auto store = SettingsStore::open(temp.path());
    ASSERT_NE(store, nullptr) << content;
    EXPECT_EQ(store->read_entry("key_bindings"), std::nullopt) << content;
    store->write_entry("key_bindings", "Up=W");
    store->flush();
    // The saved file holds only the new entry, so nothing of the broken content survives a flush.
    EXPECT_EQ(nlohmann::json::parse(read_text(temp.path() / "settings.json")),
              nlohmann::json({{"key_bindings", "Up=W"}}))
        << content;
  }
}

TEST(SettingsStore, KeepsStringEntriesAndSkipsEntriesOfOtherKinds) {
  TempFolder temp;
  write_text(temp.path() / "settings.json",
             R"({"key_bindings": "A=Q", "n": 1, "o": {"x": "y"}, "z": null, "w": "{}"})");
  auto store = SettingsStore::open(temp.path());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->read_entry("key_bindings"), "A=Q");
  // The value is JSON text, but as a string it comes back unparsed.
  EXPECT_EQ(store->read_entry("w"), "{}");
  for (const char* key : {"n", "o", "z"}) EXPECT_EQ(store->read_entry(key), std::nullopt) << key;
}

TEST(SettingsStore, FileThatIsAFolderIsTreatedAsEmpty) {
  TempFolder temp;
  // A folder stands where the file belongs; opening still succeeds and reading finds no entries.
  fs::create_directory(temp.path() / "settings.json");
  auto store = SettingsStore::open(temp.path());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->read_entry("key_bindings"), std::nullopt);
  store->write_entry("key_bindings", "Up=W");
  store->flush();  // cannot replace a folder; must not fail loudly
  // The test only asks that flush returns and leaves the folder where it was.
  EXPECT_TRUE(fs::is_directory(temp.path() / "settings.json"));
}

TEST(SettingsStore, NoStoreWhenItsFolderCannotBeCreated) {
  TempFolder temp;
  write_text(temp.path() / "plain-file", "x");
  // A regular file in the middle of the path stops the folder from being made, and open returns
  // null instead of a store.
  EXPECT_EQ(SettingsStore::open(temp.path() / "plain-file" / "QUILM Console"), nullptr);
}

TEST(SettingsStore, FailedFlushKeepsTheEntriesForTheNextOne) {
  TempFolder temp;
  fs::path folder = temp.path() / "QUILM Console";
  auto store = SettingsStore::open(folder);
  ASSERT_NE(store, nullptr);
  store->write_entry("key_bindings", "Up=W");
  // The folder goes away after open, leaving the store nowhere to write.
  fs::remove_all(folder);
  store->flush();  // nowhere to write
  // The failed flush did not make the folder again.
  EXPECT_FALSE(fs::exists(folder));
  fs::create_directory(folder);
  // The entry written before the failure is still held and reaches the file once the folder is
  // back.
  store->flush();
  EXPECT_EQ(nlohmann::json::parse(read_text(folder / "settings.json"))["key_bindings"], "Up=W");
}

TEST(SettingsStore, ValuesThatAreNotUtf8StillSave) {
  TempFolder temp;
  auto store = SettingsStore::open(temp.path());
  ASSERT_NE(store, nullptr);
  store->write_entry("good", "plain");
  // Two literals keep the escape to the byte ff; written as one, the b would be read as a further
  // hex digit.
  store->write_entry("bad", std::string("a\xff" "b"));
  store->flush();
  auto doc = nlohmann::json::parse(read_text(temp.path() / "settings.json"));
  EXPECT_EQ(doc["good"], "plain");
  // Only the invalid byte is replaced; the bytes around it are kept as they were.
  EXPECT_EQ(doc["bad"], "a\xEF\xBF\xBD" "b");  // U+FFFD
}

}  // namespace
}  // namespace quilm
