/*
 * Drives a QR login. run_qr_login requests up to kQrCodesPerLogin codes through start_qr_login,
 * announces each with new_code, then polls it with poll_qr_login every interval until the login
 * succeeds, the code expires, a poll fails or a stop is asked. state_changed fires only when a
 * poll's state differs from the last one reported. Waits check for a stop every 50 ms, so a stop
 * ends the flow without another poll. qr_poll_interval_from_environment gives the interval from
 * PELMORA_QR_POLL_MS.
 */
#include "app/qr_login_flow.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace pelmora {

namespace {

constexpr std::chrono::milliseconds kStopCheck{50};

bool stop_asked(const QrLoginEvents& events) {
  // Without a stop_requested callback, the flow is never stopped.
  return events.stop_requested && events.stop_requested();
}

// Sleeps in short steps so that a stop is seen soon; false when stopped.
bool wait_between_polls(const QrLoginEvents& events, std::chrono::milliseconds interval) {
  const auto until = std::chrono::steady_clock::now() + interval;
  for (;;) {
    if (stop_asked(events))
      return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until)
      return true;
    // The last step sleeps only for what remains until the deadline.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kStopCheck, until - now));
  }
}

QrLoginOutcome failed(std::string why) {
  QrLoginOutcome outcome;
  outcome.end = QrLoginEnd::kFailed;
  outcome.error = std::move(why);
  return outcome;
}

QrLoginOutcome stopped() {
  QrLoginOutcome outcome;
  outcome.end = QrLoginEnd::kStopped;
  return outcome;
}

}  // namespace

std::string_view qr_state_text(QrLoginState state) {
  switch (state) {
    case QrLoginState::kNotScanned:
      return kQrWaitingText;
    case QrLoginState::kScanned:
      return kQrScannedText;
    case QrLoginState::kExpired:
      return kQrExpiredText;
    case QrLoginState::kLoggedIn:
      return kLoginDoneText;
    case QrLoginState::kFailed:
      break;
  }
  // kFailed, and any value not listed above, gives an empty text.
  return {};
}

QrLoginOutcome run_qr_login(ServiceSession& session, const QrLoginEvents& events,
                            std::chrono::milliseconds interval) {
  // Intervals below kQrPollIntervalFloor are raised to it.
  interval = std::max(interval, kQrPollIntervalFloor);
  for (int code = 0; code < kQrCodesPerLogin; ++code) {
    if (stop_asked(events))
      return stopped();
    const QrLoginStart start = start_qr_login(session);
    if (!start.ok)
      return failed(start.error);
    if (events.new_code)
      events.new_code(start.url);
    if (events.state_changed)
      events.state_changed(QrLoginState::kNotScanned);
    // kNotScanned has already been reported, so a first poll that still reports it fires nothing.
    QrLoginState shown = QrLoginState::kNotScanned;
    for (;;) {
      if (!wait_between_polls(events, interval))
        return stopped();
      QrLoginPoll poll = poll_qr_login(session, start.qrcode_key);
      if (poll.state == QrLoginState::kFailed)
        return failed(poll.message);
      if (poll.state != shown && events.state_changed)
        events.state_changed(poll.state);
      shown = poll.state;
      if (poll.state == QrLoginState::kLoggedIn) {
        QrLoginOutcome outcome;
        outcome.end = QrLoginEnd::kLoggedIn;
        outcome.cookies = std::move(poll.cookies);
        return outcome;
      }
      // An expired code leaves the poll loop to request a new one; after the last code, the login
      // fails with the expired text.
      if (poll.state == QrLoginState::kExpired)
        break;
    }
  }
  return failed(std::string(kQrExpiredText));
}

std::chrono::milliseconds qr_poll_interval_from_environment() {
  const char* value = std::getenv("PELMORA_QR_POLL_MS");
  if (value == nullptr || *value == '\0')
    return kQrPollInterval;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  // Trailing characters, or values outside the floor up to ten times the default, fall back to the
  // default; an overflowing strtol result lies above the bound and is refused too.
  if (*end != '\0' || ms < kQrPollIntervalFloor.count() || ms > kQrPollInterval.count() * 10)
    return kQrPollInterval;
  return std::chrono::milliseconds(ms);
}

}  // namespace pelmora
