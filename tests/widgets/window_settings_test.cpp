// Saving and restoring the window's settings through a real file.
#include <sys/stat.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/profile_file.h"
#include "widgets/qt_poster.h"
#include "ui/settings_store.h"
#include "ui/window_controls.h"
#include "web/encoding.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

// Each slot uses its own temporary run directory, so neither sees the other's settings file.
class WindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWithoutAFileKeepsTheInitialContents();
  void roundTripThroughTheFile();
};

namespace {

unsigned mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777u) : 0u;
}

}  // namespace

void WindowSettingsTest::firstStartWithoutAFileKeepsTheInitialContents() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  const std::string file = pelmora::settings_file_path(h.ctx.run_directory);
  // start_up alone writes no settings file.
  QVERIFY(!std::filesystem::exists(file));
  QVERIFY(std::filesystem::is_directory(dir / "配置"));
  // The 配置 directory is made at start-up with owner-only access.
  QCOMPARE(mode_of(dir / "配置"), 0700u);
  QCOMPARE(h.find<QLineEdit>(ctl::kSavePath)->text(),
           pelmora::to_qstring(pelmora::kDefaultSavePathHint));
  QCOMPARE(h.find<QLineEdit>(ctl::kEmbyUrl)->text(), pelmora::to_qstring(pelmora::kDefaultEmbyUrl));
  QCOMPARE(h.find<QPlainTextEdit>(ctl::kBlockedWords)->toPlainText(),
           pelmora::to_qstring(pelmora::kDefaultBlockedWords));
  QVERIFY(h.find<QCheckBox>(ctl::kGroupByType)->isChecked());
}

void WindowSettingsTest::roundTripThroughTheFile() {
  TempDir dir;
  const std::string file = pelmora::settings_file_path(dir.str());
  // Without the directory the hand-written settings file could not be created.
  std::filesystem::create_directories(dir / "配置");
  // Hosts live in the same file; saving must leave them alone.
  pelmora::test::write_file(
      file, pelmora::text_to_settings_encoding("[服务]\r\napi_host=http://127.0.0.1:9\r\n"));
  {
    WindowHarness h(dir.str());
    h.window->start_up();
    // Quotes, commas, a blank line and several lines, to test how the text is stored.
    h.find<QPlainTextEdit>(ctl::kBlockedWords)
        ->setPlainText(QStringLiteral("打卡,\"再来\"一遍\n第二行,666\n\n末行"));
    // Text typed as #引号 reads back as a quote mark on the next start.
    h.find<QLineEdit>(ctl::kParseLink)->setText(QStringLiteral("a#引号b\"c"));
    h.find<QPlainTextEdit>(ctl::kVideoDescription)->setPlainText(QStringLiteral("上><br><下"));
    // Emptied here, so its key is saved with an empty value.
    h.find<QLineEdit>(ctl::kEmbyUrl)->clear();
    h.find<QLineEdit>(ctl::kEmbyApiKey)->setText(QStringLiteral("secret-key"));
    h.find<QLineEdit>(ctl::kMaxThreads)->setText(QStringLiteral("9"));
    h.find<QCheckBox>(ctl::kGroupByType)->setChecked(false);
    h.find<QCheckBox>(ctl::kGroupByCreator)->setChecked(false);
    h.find<QCheckBox>(ctl::kAllFactsAsGenres)->setChecked(true);
    h.click(ctl::kSaveSettingsButton);
  }
  // The saved file is readable by its owner only.
  QCOMPARE(mode_of(file), 0600u);
  const std::string saved = pelmora::text_from_settings_encoding(pelmora::test::read_file(file));
  QVERIFY(saved.find("api_host=http://127.0.0.1:9\r\n") != std::string::npos);
  // Check boxes are stored as 真 or 假.
  QVERIFY(saved.find("选择框_按类型分组=假\r\n") != std::string::npos);
  QVERIFY(saved.find("选择框_全部信息作类别=真\r\n") != std::string::npos);
  QVERIFY(saved.find("编辑框_emby_url=\r\n") != std::string::npos);
  // Each quote becomes #引号 and each line break ><br><, so the blank line leaves ><br><><br><
  // between 666 and 末行.
  QVERIFY(
      saved.find("编辑框_屏蔽弹幕=打卡,#引号再来#引号一遍><br><第二行,666><br><><br><末行\r\n") !=
      std::string::npos);

  // A check box edited by hand to another non-empty text reads as checked.
  pelmora::ProfileFile profile = pelmora::read_profile_file(file);
  // Any non-empty text other than 假 is expected to read as checked.
  profile.set_value("选择框", ctl::kGroupByCreator, "x");
  QVERIFY(pelmora::write_profile_file(file, profile));

  WindowHarness h(dir.str());
  h.window->start_up();
  QCOMPARE(h.find<QPlainTextEdit>(ctl::kBlockedWords)->toPlainText(),
           QStringLiteral("打卡,\"再来\"一遍\n第二行,666\n\n末行"));
  // The box shows plain line breaks while the form holds CRLF.
  QCOMPARE(h.ctx.form.text(ctl::kBlockedWords), "打卡,\"再来\"一遍\r\n第二行,666\r\n\r\n末行");
  // Marker texts typed by the user come back as what they stand for.
  QCOMPARE(h.find<QLineEdit>(ctl::kParseLink)->text(), QStringLiteral("a\"b\"c"));
  // ><br>< typed by the user comes back as a line break.
  QCOMPARE(h.find<QPlainTextEdit>(ctl::kVideoDescription)->toPlainText(), QStringLiteral("上\n下"));
  // An emptied box is not applied: the initial content shows again.
  QCOMPARE(h.find<QLineEdit>(ctl::kEmbyUrl)->text(), pelmora::to_qstring(pelmora::kDefaultEmbyUrl));
  QCOMPARE(h.find<QLineEdit>(ctl::kEmbyApiKey)->text(), QStringLiteral("secret-key"));
  QCOMPARE(h.find<QLineEdit>(ctl::kMaxThreads)->text(), QStringLiteral("9"));
  QVERIFY(!h.find<QCheckBox>(ctl::kGroupByType)->isChecked());
  QVERIFY(h.find<QCheckBox>(ctl::kGroupByCreator)->isChecked());
  // Never touched in this test, yet it comes back checked.
  QVERIFY(h.find<QCheckBox>(ctl::kMinimiseToTray)->isChecked());
  QVERIFY(h.find<QCheckBox>(ctl::kAllFactsAsGenres)->isChecked());
  // The host written by hand before the save is still applied.
  QCOMPARE(h.ctx.hosts.api_host, std::string("http://127.0.0.1:9"));
}

QTEST_MAIN(WindowSettingsTest)
#include "window_settings_test.moc"
