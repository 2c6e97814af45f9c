/*
 * Turns a run's pictures and its closing summary into JSON lines on the given stream. row_json and
 * summary_json each build one object through JsonDoc. JsonProgress::show walks a picture's changes
 * and writes a row line for each listed, started and ended part, while progressed parts are
 * throttled by the time kept in written_. Each show call that wrote something flushes the stream
 * once, and the summary is flushed too, so a reader gets whole lines as they come.
 */
#include "app/json_progress.h"

#include <cmath>

#include "download/progress_cells.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// A failed part for the summary's failures array: its row number and texts, without the transfer
// figures.
JsonDoc failure_object(const PartView& part) {
  JsonDoc object;
  object.set_number("row", part.number);
  object.set_text("title", part.title);
  object.set_text("part", part.part);
  object.set_text("status", part.status);
  object.set_text("error", part.error);
  return object;
}

void write_line(std::FILE* out, const std::string& text) {
  // The newline is added to a copy of the text, so each object goes out in a single fputs call.
  std::fputs((text + "\n").c_str(), out);
}

}  // namespace

std::string row_json(const PartView& part, std::string_view status) {
  const TransferNumbers& transfer = part.transfer;
  const bool starting = status == kStatusStarted;
  JsonDoc object;
  object.set_text("type", "row");
  object.set_number("row", part.number);
  object.set_text("title", part.title);
  object.set_text("part", part.part);
  object.set_text("quality", part.quality);
  object.set_text("status", status);
  // The start is told with what was known then, not what arrived since.
  object.set_number("size", static_cast<double>(starting ? transfer.start_total : part.size));
  object.set_number("downloaded", static_cast<double>(starting ? transfer.start_downloaded
                                                               : transfer.downloaded));
  // Speed is rounded to whole bytes per second, e.g. 1536.6 becomes 1537. A started line always
  // shows 0 speed, 0 elapsed time and no error.
  object.set_number("speed", starting ? 0.0 : std::round(transfer.speed));
  object.set_number("elapsed_ms", starting ? 0 : transfer.elapsed_ms);
  object.set_text("error", starting ? "" : part.error);
  object.set_text("path", part.path);
  return object.to_text();
}

std::string summary_json(const RunSummary& summary) {
  JsonDoc object;
  object.set_text("type", "summary");
  object.set_number("parts", summary.parts);
  object.set_number("done", summary.done);
  object.set_number("exists", summary.exists);
  object.set_number("failed", summary.failed);
  object.set_number("queued", summary.queued);
  object.set_number("bytes", static_cast<double>(summary.bytes));
  object.set_number("elapsed_ms", static_cast<double>(summary.elapsed_ms));
  // Each array key is first set to an empty list so that it is present, in its place in the key
  // order, even when no entries follow.
  object.set_json("failures", "[]");
  for (const PartView& part : summary.failures) {
    object.append("failures", failure_object(part).to_text(), true);
  }
  object.set_json("not_added", "[]");
  for (const AddFailure& failure : summary.not_added) {
    JsonDoc entry;
    entry.set_text("link", failure.what);
    entry.set_text("error", failure.error_text);
    object.append("not_added", entry.to_text(), true);
  }
  object.set_json("unrecognised", "[]");
  for (const std::string& link : summary.unrecognised) object.append("unrecognised", link);
  object.set_number("exit_code", summary.exit_code);
  return object.to_text();
}

JsonProgress::JsonProgress(std::FILE* out, int progress_interval_ms,
                           std::function<Clock::time_point()> now)
    : out_(out), interval_(progress_interval_ms), now_(std::move(now)) {
  // An empty clock falls back to steady_clock, so show can always call now_.
  if (!now_)
    now_ = [] { return Clock::now(); };
}

void JsonProgress::show(const RunPicture& picture) {
  // The clock is read once per picture, so every line written for it is measured against the same
  // instant.
  const auto now = now_();
  bool wrote = false;
  for (const PartChange& change : picture.changes) {
    const PartView& part = picture.parts[static_cast<std::size_t>(change.index)];
    switch (change.kind) {
      case PartChangeKind::kListed:
        write_line(out_, row_json(part, part.status));
        break;
      case PartChangeKind::kStarted:
        write_line(out_, row_json(part, kStatusStarted));
        // A start resets the part's throttle, so its first progress line waits a full interval
        // after the start line.
        written_[part.number] = now;
        break;
      case PartChangeKind::kProgressed: {
        const auto last = written_.find(part.number);
        // A progressed part is skipped until the interval has passed since its last line. For
        // example, with 500 ms, changes at 0, 200 and 600 ms after the start write only at 600 ms.
        // A skipped change does not set wrote.
        if (last != written_.end() && now - last->second < interval_)
          continue;
        write_line(out_, row_json(part, kStatusRunning));
        written_[part.number] = now;
        break;
      }
      case PartChangeKind::kEnded:
        // Listed and ended rows carry the part's own status, where started and running rows carry
        // a fixed status text.
        write_line(out_, row_json(part, part.status));
        break;
    }
    wrote = true;
  }
  // Nothing is flushed for a picture whose changes were all held back.
  if (wrote)
    std::fflush(out_);
}

void JsonProgress::summarise(const RunSummary& summary) {
  write_line(out_, summary_json(summary));
  std::fflush(out_);
}

}  // namespace pelmora
