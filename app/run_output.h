// Where a `pelmora-cli add` run shows itself: the live terminal display,
// plain lines, errors only or JSON lines. The run hands every output the
// picture of its rows as it polls them, once more when the transfers have
// ended, and then its summary. Called on the run's thread only.
#pragma once

#include "app/run_progress.h"
#include "app/run_summary.h"

namespace pelmora {

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // The picture's changes since the previous call.
  virtual void show(const RunPicture& picture) = 0;
  // The last changes; nothing stays to be redrawn.
  virtual void finish(const RunPicture& picture) = 0;
  virtual void summarise(const RunSummary& summary) = 0;
};

}  // namespace pelmora
