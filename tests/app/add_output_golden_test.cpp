// What `pelmora-cli add` writes, compared with the golden files under
// tests/app/golden/: a favourites folder of five parts, one already on disk
// and one refused by the file host, beside a video that cannot be found.
// Times and speeds are masked, the library's folder too. One download at a
// time keeps the order of the lines fixed.
//
// PELMORA_UPDATE_GOLDEN=1 writes the files from the run instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/add_and_download.h"
#include "tests/support/quick_session.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"
#include "web/pattern_matcher.h"

namespace pelmora {
namespace {

std::string read_stream(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

class AddOutputGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::serve_single_files(service_);
    test::use_flat_library(ctx_, service_, library_.str());
    set_setting(ctx_.settings, ctl::kMaxThreads, "1");
    // The first video is already downloaded, by an earlier quiet run.
    ASSERT_EQ(run({std::string(sample::kDemoBvids[0])}, AddOutput::kQuiet), kAddExitOk)
        << read_stream(err_);
    ctx_.download_list.clear_rows();
    reopen();
    // The middle part of the second video is refused.
    service_.set_fault("/video-files/170002002-25800001012",
                       {.kind = FaultKind::kHttpStatus, .http_status = 403, .method = "GET"});
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
  }
  void reopen() {
    std::fclose(out_);
    std::fclose(err_);
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }

  int run(std::vector<std::string> links, AddOutput output) {
    AddAndDownloadOptions options;
    options.links = std::move(links);
    options.output = output;
    options.out = out_;
    options.err = err_;
    options.tick_ms = 40;
    options.refresh_ms = 10;
    options.terminal = false;
    options.err_terminal = false;
    // Rows that run get no progress objects: how many a transfer makes is luck.
    options.json_progress_interval_ms = 3600000;
    return add_and_download(ctx_, options);
  }
  int run_folder(AddOutput output) {
    return run({service_.origin() + "/10010/favlist?fid=" + std::string(sample::kDemoFolder),
                std::string(sample::kUnknownBvid)},
               output);
  }

  // Both streams, masked.
  std::string streams() {
    std::string text =
        "--- standard output\n" + read_stream(out_) + "--- standard error\n" + read_stream(err_);
    for (std::size_t at; (at = text.find(library_.str())) != std::string::npos;)
      text.replace(at, library_.str().size(), "<library>");
    const std::vector<std::pair<std::string, std::string>> masks = {
        {R"( in [0-9][0-9.hms]*)", " in #"},                   // durations
        {R"(\t[0-9]+秒\t[0-9.]+ MB/S\t)", "\t#秒\t# MB/S\t"},  // the table's
        {R"("speed":[0-9]+)", R"("speed":#)"},
        {R"("elapsed_ms":[0-9]+)", R"("elapsed_ms":#)"},
    };
    for (const auto& [pattern, replacement] : masks) {
      PatternMatcher matcher;
      if (matcher.search(pattern, text, {.case_sensitive = true}))
        text = matcher.replace(replacement);
    }
    return text;
  }

  void expect_golden(const std::string& name) {
    const std::string path = std::string(PELMORA_SOURCE_DIR) + "/tests/app/golden/" + name;
    const std::string actual = streams();
    const char* update = std::getenv("PELMORA_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      test::write_file(path, actual);
      return;
    }
    // Line by line, so that a failure shows where the run went another way.
    std::istringstream actual_lines(actual);
    std::istringstream expected_lines(test::read_file(path));
    int number = 1;
    for (std::string got, wanted; std::getline(expected_lines, wanted); ++number) {
      ASSERT_TRUE(std::getline(actual_lines, got)) << path << ":" << number << " missing";
      ASSERT_EQ(got, wanted) << path << ":" << number;
    }
    std::string extra;
    EXPECT_FALSE(std::getline(actual_lines, extra)) << path << ":" << number << " extra: " << extra;
  }

  SampleService service_;
  test::TempDir run_dir_;
  test::TempDir library_;
  AppContext ctx_{run_dir_.str()};
  std::FILE* out_ = std::tmpfile();
  std::FILE* err_ = std::tmpfile();
};

TEST_F(AddOutputGoldenTest, PlainLinesAndTheTable) {
  EXPECT_EQ(run_folder(AddOutput::kNormal), kAddExitFailed);
  expect_golden("add_plain.txt");
}

TEST_F(AddOutputGoldenTest, JsonLines) {
  EXPECT_EQ(run_folder(AddOutput::kJson), kAddExitFailed);
  expect_golden("add_json.txt");
}

}  // namespace
}  // namespace pelmora
