/*
 * Drives SettingsStore against a real file in a temporary folder: a Form is saved, then restored
 * into a fresh Form that holds the initial contents. The file is a sectioned profile with CRLF
 * lines, check boxes stored as 真 or 假, line breaks as "><br><" and quotes as "#引号". Tests decode
 * it with text_from_settings_encoding to check its exact text. Permissions, hand-written and
 * foreign content, failing folders, case-blind names and length cuts are also covered, as is
 * load_service_hosts reading the same file.
 */
#include "ui/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/service_hosts_file.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "web/encoding.h"

namespace pelmora {
namespace {

using test::TempDir;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // dir_ is declared before store_, so the folder exists before the store is built from its path.
  // form_ gets its initial contents in the constructor body.
  SettingsStoreTest() : store_(dir_.str()) { apply_initial_contents(form_); }

  std::string file_path() const { return settings_file_path(dir_.str()); }
  // The store keeps its file inside this subfolder of the folder it was given, which is why
  // write_settings creates the subfolder first.
  std::string folder_path() const { return dir_ / "配置"; }
  std::string file_text() const {
    return text_from_settings_encoding(test::read_file(file_path()));
  }
  // Writes a hand-made settings file (program text, stored as GB18030).
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(folder_path());
    test::write_file(file_path(), text_to_settings_encoding(text));
  }
  // A new form with the initial contents, then the file restored into it.
  std::unique_ptr<Form> restored() const {
    auto form = std::make_unique<Form>();
    apply_initial_contents(*form);
    store_.restore_settings(*form);
    return form;
  }
  // Only the permission bits are returned, or 0 when stat fails, so a missing path never matches
  // 0700 or 0600.
  static unsigned mode_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
      return 0;
    return info.st_mode & 0777;
  }

  TempDir dir_;
  SettingsStore store_;
  Form form_;
};

TEST_F(SettingsStoreTest, EditBoxesComeBackThroughARealFile) {
  // Commas, quotes, CRLF breaks and an empty line are mixed to show that each survives the
  // markers.
  const std::string blocked = "打卡,\"好\",666\r\n第二行 \"引\"\r\n\r\n末行";
  form_.set_text(ctl::kBlockedWords, blocked);
  // Marker text typed into a box is decoded on restore, with "><br><" becoming CRLF and "#引号" a
  // quote, so markers cannot come back literally.
  form_.set_text(ctl::kParseLink, "a><br><b#引号c");
  form_.set_text(ctl::kVideoTitle, "标题 \"一\"");  // info panel boxes persist as well
  form_.set_text(ctl::kVideoDescription, "line one\nline two");
  form_.set_text(ctl::kEmbyUrl, "");
  form_.set_text(ctl::kMaxThreads, "12");
  ASSERT_TRUE(store_.save_settings(form_));

  std::unique_ptr<Form> back = restored();
  EXPECT_EQ(back->text(ctl::kBlockedWords), blocked);
  EXPECT_EQ(back->text(ctl::kParseLink), "a\r\nb\"c");
  EXPECT_EQ(back->text(ctl::kVideoTitle), "标题 \"一\"");
  // A lone LF must not end the profile line; it comes back as a line break.
  EXPECT_EQ(back->text(ctl::kVideoDescription), "line one\r\nline two");
  // An emptied box is stored empty and shows its initial content again.
  EXPECT_EQ(back->text(ctl::kEmbyUrl), kDefaultEmbyUrl);
  EXPECT_EQ(back->text(ctl::kMaxThreads), "12");
  // A box that was never set keeps its initial text through the round trip.
  EXPECT_EQ(back->text(ctl::kDanmakuStyle), kDefaultDanmakuStyle);

  const std::string text = file_text();
  EXPECT_NE(text.find("[编辑框]\r\n"), std::string::npos);
  // An emptied box is written as a key with nothing after '='.
  EXPECT_NE(text.find("\r\n编辑框_emby_url=\r\n"), std::string::npos);
  EXPECT_NE(
      text.find(
          "编辑框_屏蔽弹幕=打卡,#引号好#引号,666><br><第二行 #引号引#引号><br><><br><末行\r\n"),
      std::string::npos);
  EXPECT_NE(text.find("编辑框_视频描述=line one><br><line two\r\n"), std::string::npos);
  // Every LF in the file must follow a CR, so no line is ended by a bare LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  // Stored as GBK-compatible bytes, not UTF-8: "编辑框" is B1E0 BCAD BFF2.
  EXPECT_NE(test::read_file(file_path()).find("[\xB1\xE0\xBC\xAD\xBF\xF2]"), std::string::npos);
}

// Each quote is stored as a five-byte marker, so a box of 3 000 quotes,
// 3 000 bytes as typed, is stored as 15 000 and read back cut at 10 239: the
// whole markers that fit and the first three bytes of the next, which stay
// as they are. Saving the cut content again keeps it as it is.
TEST_F(SettingsStoreTest, AnEditBoxStoredPastTheValueLimitComesBackCutAtIt) {
  form_.set_text(ctl::kBlockedWords, std::string(3000, '"'));
  ASSERT_TRUE(store_.save_settings(form_));
  const std::string cut = std::string(2047, '"') + "#引";
  EXPECT_EQ(restored()->text(ctl::kBlockedWords), cut);

  // The second save is made from a restored form, so it stores text that is already cut.
  ASSERT_TRUE(store_.save_settings(*restored()));
  EXPECT_EQ(restored()->text(ctl::kBlockedWords), cut);
}

TEST_F(SettingsStoreTest, CheckBoxesAreStoredAsTrueOrFalseWords) {
  form_.set_checked(ctl::kGroupByType, false);
  ASSERT_TRUE(store_.save_settings(form_));
  const std::string text = file_text();
  EXPECT_NE(text.find("[选择框]\r\n"), std::string::npos);
  EXPECT_NE(text.find("选择框_按类型分组=假\r\n"), std::string::npos);
  // A box left at its initial state is written too, here as 真.
  EXPECT_NE(text.find("选择框_按演员分组=真\r\n"), std::string::npos);
  std::unique_ptr<Form> back = restored();
  EXPECT_FALSE(back->checked(ctl::kGroupByType));
  EXPECT_TRUE(back->checked(ctl::kGroupByCreator));

  // Genres from the partition and tags only, until the box is checked.
  EXPECT_NE(text.find("选择框_全部信息作类别=假\r\n"), std::string::npos);
  EXPECT_FALSE(back->checked(ctl::kAllFactsAsGenres));
  // Checking the box and saving again turns its word to 真.
  form_.set_checked(ctl::kAllFactsAsGenres, true);
  ASSERT_TRUE(store_.save_settings(form_));
  EXPECT_NE(file_text().find("选择框_全部信息作类别=真\r\n"), std::string::npos);
  EXPECT_TRUE(restored()->checked(ctl::kAllFactsAsGenres));
}

TEST_F(SettingsStoreTest, HandEditedCheckBoxesReadAsCheckedUnlessExactlyFalse) {
  struct Case {
    std::string stored;
    bool before;
    bool after;
  };
  // After blanks and one pair of quotes are trimmed, only exactly 假 unchecks the box. Any other
  // non-empty word checks it, and an empty value, bare or quoted, leaves the box as it was.
  const std::vector<Case> cases = {
      {"真", false, true},  {"假", true, false}, {"  假 ", true, false}, {"\"假\"", true, false},
      {"yes", false, true}, {"0", false, true},  {"false", false, true}, {"假的", true, true},
      {"", false, false},   {"", true, true},    {"\"\"", false, false},
  };
  for (const Case& c : cases) {
    write_settings("[选择框]\r\n选择框_监控剪辑版=" + c.stored + "\r\n");
    // The form has no initial contents, so the value in before is the only prior state.
    Form form;
    form.set_checked(ctl::kWatchClipboard, c.before);
    ASSERT_TRUE(store_.restore_settings(form));
    EXPECT_EQ(form.checked(ctl::kWatchClipboard), c.after) << "stored \"" << c.stored << "\"";
  }
}

TEST_F(SettingsStoreTest, FirstStartWithoutFileKeepsInitialContents) {
  // Without a file, restore returns false but still creates the folder with mode 0700, and it
  // writes no file.
  EXPECT_FALSE(store_.restore_settings(form_));
  Form initial;
  apply_initial_contents(initial);
  for (const std::string& name : initial.text_names()) {
    EXPECT_EQ(form_.text(name), initial.text(name)) << name;
  }
  for (const std::string& name : initial.check_names()) {
    EXPECT_EQ(form_.checked(name), initial.checked(name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_path()));
  EXPECT_EQ(mode_of(folder_path()), 0700u);
  EXPECT_FALSE(std::filesystem::exists(file_path()));
}

TEST_F(SettingsStoreTest, FileAndFolderAreTheOwnersOnly) {
  write_settings("[编辑框]\r\n编辑框_emby_api=old\r\n");
  ::chmod(file_path().c_str(), 0644);
  form_.set_text(ctl::kEmbyApiKey, "secret");
  ASSERT_TRUE(store_.save_settings(form_));
  EXPECT_EQ(mode_of(file_path()), 0600u);
  EXPECT_EQ(restored()->text(ctl::kEmbyApiKey), "secret");

  TempDir fresh;
  // A save into a folder that does not exist yet creates the missing parent folders as well.
  ASSERT_TRUE(SettingsStore(fresh / "deeper/run").save_settings(form_));
  EXPECT_EQ(mode_of(fresh / "deeper/run/配置"), 0700u);
  EXPECT_EQ(mode_of(settings_file_path(fresh / "deeper/run")), 0600u);
  // Nothing but the file is left behind by the write.
  int entries = 0;
  // This counts only the first store's folder: after its save, only the settings file is left in
  // it.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsStoreTest, UnwritableFolderFailsQuietly) {
  // A plain file where the folder should be stops even root.
  test::write_file(folder_path(), "not a folder");
  EXPECT_FALSE(store_.save_settings(form_));
  EXPECT_FALSE(store_.restore_settings(form_));
  // The file in the folder's place is left untouched.
  EXPECT_EQ(test::read_file(folder_path()), "not a folder");
  // The form keeps its initial value of 5 after the failed restore.
  EXPECT_EQ(form_.text(ctl::kMaxThreads), "5");
}

TEST_F(SettingsStoreTest, OtherSectionsAndKeysSurviveASave) {
  const std::string service =
      "[服务]\r\napi_host=http://127.0.0.1:8123\r\nCOMMENT_HOST = \"c.test\" \r\n";
  // The fixture holds a leading comment line, a service section with a spaced and quoted value,
  // and an edit-box key the window does not have.
  write_settings("; hand-written\r\n" + service +
                 "[编辑框]\r\n编辑框_旧的=keep\r\n编辑框_AID=1\r\n");
  form_.set_text(ctl::kAid, "2");
  ASSERT_TRUE(store_.save_settings(form_));
  ASSERT_TRUE(store_.save_settings(form_));  // a second save changes nothing more

  const std::string text = file_text();
  // Found at offset 0, the kept text starts the file and is byte for byte as written, up to the
  // edit-box section, with the AID value replaced in place.
  EXPECT_EQ(text.find("; hand-written\r\n" + service +
                      "[编辑框]\r\n编辑框_旧的=keep\r\n编辑框_AID=2\r\n"),
            0u);
  // A search that starts after the first match finds no second AID key.
  EXPECT_EQ(text.find("编辑框_AID", text.find("编辑框_AID") + 1), std::string::npos);

  // The service section is read from the same file. COMMENT_HOST matches despite its case, and its
  // value loses its blanks and quotes. Hosts that are not in the file keep the ServiceHosts
  // defaults.
  ServiceHosts hosts = load_service_hosts(file_path());
  EXPECT_EQ(hosts.api_host, "http://127.0.0.1:8123");
  EXPECT_EQ(hosts.comment_host, "c.test");
  EXPECT_EQ(hosts.space_host, ServiceHosts().space_host);

  ::setenv("PELMORA_API_HOST", "http://127.0.0.1:9", 1);
  // The environment variable overrides the api host the file holds.
  EXPECT_EQ(load_service_hosts(file_path()).api_host, "http://127.0.0.1:9");
  ::unsetenv("PELMORA_API_HOST");
  // A missing file gives the default hosts.
  EXPECT_EQ(load_service_hosts(dir_ / "missing.ini").api_host, ServiceHosts().api_host);
}

// What a hand-written file gives stays the same through a save: blanks kept by
// quotes, and zero bytes, which no saved file can hold.
TEST_F(SettingsStoreTest, HandWrittenValuesComeBackAsReadAfterASave) {
  // Encoded piece by piece: the conversion would stop at a zero byte.
  const auto bytes = [](std::string_view text) { return text_to_settings_encoding(text); };
  write_settings(
      "[编辑框]\r\n编辑框_保存路径 = \"  /媒体/带空格  \"\r\n编辑框_屏蔽弹幕=\"\"好\"\"\r\n");
  // The two zero bytes are added raw between pieces that are encoded separately.
  test::write_file(file_path(), test::read_file(file_path()) + bytes("编辑框_视频标题=标") + '\0' +
                                    bytes("题\r\n[服务]\r\napi_host=h") + '\0' + bytes("st\r\n"));
  std::unique_ptr<Form> first = restored();
  // The quotes keep the leading and trailing blanks of the path.
  EXPECT_EQ(first->text(ctl::kSavePath), "  /媒体/带空格  ");
  // Only the outer pair of quotes is removed, so the inner ones stay as part of the value.
  EXPECT_EQ(first->text(ctl::kBlockedWords), "\"好\"");
  // The zero byte is dropped on reading, so "标\0题" comes back as "标题", and api_host reads as "hst"
  // further down.
  EXPECT_EQ(first->text(ctl::kVideoTitle), "标题");
  ASSERT_TRUE(store_.save_settings(*first));
  std::unique_ptr<Form> second = restored();
  // After a save, a restore gives the same text as the first read for every window edit box.
  for (const std::string& name : window_edit_boxes())
    EXPECT_EQ(second->text(name), first->text(name)) << name;
  EXPECT_EQ(load_service_hosts(file_path()).api_host, "hst");
}

TEST_F(SettingsStoreTest, CharactersOutsideGbkSurvive) {
  // Characters from outside GBK, including ones that take four bytes in UTF-8, must round-trip
  // through the settings encoding.
  const std::string rare = "𠀀𪚥 😀 ḿ €";
  form_.set_text(ctl::kBlockedWords, rare);
  form_.set_text(ctl::kSavePath, "/媒体/𠀀");
  ASSERT_TRUE(store_.save_settings(form_));
  std::unique_ptr<Form> back = restored();
  EXPECT_EQ(back->text(ctl::kBlockedWords), rare);
  EXPECT_EQ(back->text(ctl::kSavePath), "/媒体/𠀀");
}

TEST_F(SettingsStoreTest, LongValuesComeBackCut) {
  form_.set_text(ctl::kBlockedWords, std::string(20000, 'w'));
  ASSERT_TRUE(store_.save_settings(form_));
  // 20000 plain bytes come back as only their first 10239.
  EXPECT_EQ(restored()->text(ctl::kBlockedWords), std::string(10239, 'w'));
}

TEST_F(SettingsStoreTest, NamesMatchWithoutRegardToAsciiCase) {
  // The upper-case EMBY_URL and the lower-case aid still match the control names.
  write_settings(
      "[编辑框]\r\n编辑框_EMBY_URL=http://媒体:8096\r\n编辑框_aid=42\r\n"
      "[选择框]\r\n选择框_按类型分组=假\r\n");
  std::unique_ptr<Form> back = restored();
  EXPECT_EQ(back->text(ctl::kEmbyUrl), "http://媒体:8096");
  EXPECT_EQ(back->text(ctl::kAid), "42");
  EXPECT_FALSE(back->checked(ctl::kGroupByType));
}

TEST_F(SettingsStoreTest, StoresOnlyEditAndCheckBoxes) {
  form_.set_text(ctl::kCurrentVersion, "当前版本: 0.1.0");  // a label
  form_.set_text("编辑框_额外", "extra");
  form_.set_picture(ctl::kCoverPicture, "jpeg");
  ASSERT_TRUE(store_.save_settings(form_));
  const std::string text = file_text();
  // Labels and picture boxes are never written.
  EXPECT_EQ(text.find("标签_"), std::string::npos);
  EXPECT_EQ(text.find("图片框_"), std::string::npos);
  // Every window edit box is written, whether or not it was changed.
  for (const std::string& name : window_edit_boxes()) {
    EXPECT_NE(text.find("\r\n" + name + "="), std::string::npos) << name;
  }
  Form back;
  // A box that window_edit_boxes does not list is still saved and restored, once the form holds
  // it.
  back.set_text("编辑框_额外", "");
  store_.restore_settings(back);
  EXPECT_EQ(back.text("编辑框_额外"), "extra");
}

}  // namespace
}  // namespace pelmora
