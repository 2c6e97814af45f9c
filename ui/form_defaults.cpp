/*
 * Gives a Form the values the window starts with, one setter per control, with the control names
 * from control_names.h and the long texts from form_defaults.h. On a fresh form each name is new,
 * so every setter here notifies the observer once.
 */
#include "ui/form_defaults.h"

#include <string>

#include "ui/control_names.h"

namespace pelmora {

void apply_initial_contents(Form& form) {
  form.set_text(ctl::kSavePath, std::string(kDefaultSavePathHint));
  form.set_text(ctl::kMaxThreads, "5");
  form.set_checked(ctl::kGroupByType, true);
  form.set_checked(ctl::kGroupByCreator, true);
  form.set_checked(ctl::kWatchClipboard, true);
  form.set_checked(ctl::kMinimiseToTray, true);
  form.set_checked(ctl::kAllFactsAsGenres, false);
  form.set_text(ctl::kScrollSize, "25");
  form.set_text(ctl::kFixedSize, "18");
  // The best picture the account may watch, AVC first: it plays directly on
  // the most television clients.
  form.set_text(ctl::kQualityCeiling, "最高");
  form.set_text(ctl::kCodecOrder, "AVC,HEVC,AV1");
  form.set_text(ctl::kDanmakuStyle, std::string(kDefaultDanmakuStyle));
  form.set_text(ctl::kBlockedWords, std::string(kDefaultBlockedWords));
  form.set_text(ctl::kEmbyUrl, std::string(kDefaultEmbyUrl));
  // Set although empty so the name has an entry and text_names() lists it with the others.
  form.set_text(ctl::kEmbyApiKey, "");
  form.set_text(ctl::kParseLink, std::string(kDefaultParseLink));
  form.set_text(ctl::kParseLink2, "");
  form.set_checked(ctl::kAutoSync, false);
  form.set_text(ctl::kSyncInterval, "30");
}

}  // namespace pelmora
