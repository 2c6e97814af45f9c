// pelmora: the desktop program.
//   pelmora                    opens the window
//   pelmora --screenshot DIR   renders every page to PNG files in DIR and exits
//   pelmora --add TEXT         opens the window and adds the links in TEXT, as
//                              if the text were dropped on it (scripts, benches)
// The run directory (downloads, avatars, settings) is the program's folder,
// or PELMORA_HOME when that is set.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "download/dispatcher.h"
#include "download/download_engine.h"
#include "widgets/main_window.h"
#include "widgets/qt_platform.h"
#include "widgets/screenshots.h"
#include "widgets/tray_icon.h"
#include "widgets/window_procedures.h"
#include "widgets/window_style.h"
#include "web/http_global.h"

namespace {

constexpr const char* kUsage =
    "usage: pelmora [--screenshot DIR] [--add TEXT]\n"
    "  --screenshot DIR   render every page of the window to PNG files in DIR, then exit\n"
    "                     (needs no screen: drawn offscreen when there is no display)\n"
    "  --add TEXT         add the links in TEXT once the window is up, as if TEXT\n"
    "                     were dropped on the window\n";

// How long the end waits for the jobs and the transfers.
constexpr int kJobsEndMs = 3000;

}  // namespace

int main(int argc, char** argv) {
  // The options are read before Qt starts, so that --help needs no screen.
  QString screenshot_folder;
  std::string added_text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--screenshot" && i + 1 < argc) {
      screenshot_folder = QString::fromLocal8Bit(argv[++i]);
    } else if (argument == "--add" && i + 1 < argc) {
      added_text = argv[++i];
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const bool screenshot = !screenshot_folder.isEmpty();
  // Pictures need no screen: without a display, draw offscreen.
  if (screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
      qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  // Before any thread starts.
  pelmora::global_http_init();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pelmora"));
  // Wayland compositors find the icon through the desktop entry's name.
  QGuiApplication::setDesktopFileName(QStringLiteral("pelmora"));
  QApplication::setWindowIcon(pelmora::program_icon());
  // Closing the window may only hide it; the program ends through exit_program.
  QApplication::setQuitOnLastWindowClosed(false);

  pelmora::apply_program_font();
  // The process-wide objects, before the window.
  auto ctx = std::make_unique<pelmora::AppContext>(pelmora::find_run_folders());
  auto engine = std::make_unique<pelmora::DownloadEngine>(pelmora::task_board(*ctx));
  auto dispatcher =
      std::make_unique<pelmora::Dispatcher>(pelmora::dispatcher_inputs(*ctx), *engine);
  pelmora::TrayIcon tray;
  pelmora::QtPlatform platform;
  pelmora::MainWindowOptions options;
  if (!screenshot)
    options.procedures = pelmora::core_procedures(dispatcher.get());
  options.tray_disabled = screenshot;
  pelmora::MainWindow window(*ctx, platform, tray, options);
  platform.set_owner(&window);
  window.start_up();
  window.show();

  if (screenshot) {
    const QStringList files = pelmora::save_page_screenshots(window, screenshot_folder);
    for (const QString& file : files) std::printf("%s\n", file.toLocal8Bit().constData());
    return files.size() == 8 ? 0 : 1;
  }
  if (!added_text.empty())
    window.add_links_from_text(added_text);

  const int code = QApplication::exec();
  // The jobs end after the video in hand and the transfers stop, keeping
  // their .part files for the next start; a job still waiting on the network
  // after a few seconds is abandoned where it is, since nothing it uses is
  // destroyed under it.
  ctx->jobs.request_stop();
  engine->stop_all();
  ctx->jobs.wait_idle(kJobsEndMs);
  engine->active_tasks().wait_until_empty(kJobsEndMs);
  std::fflush(nullptr);
  std::_Exit(code);
}
