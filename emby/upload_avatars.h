// The avatar upload: asks the media server for its persons and uploads each
// person's avatar file (from the program's avatar folder) as the person's
// primary image, on the calling thread (the window starts it as a job);
// reports on the status line:
// "正在上传头像，请等待...", then "上传头像完成，成功：" + n + "      失败：" + m,
// where n counts uploads the server accepted and m refused or failed uploads
// plus persons without an avatar file; or, when the persons list could not be
// read to its end, "上传头像失败：" + why (the server not reachable, the key
// refused, an answer that is no persons list). The API key never reaches the
// status line, the result's texts or standard output.
#pragma once

#include <string>
#include <string_view>

#include "ui/settings.h"
#include "ui/status_line.h"

namespace pelmora {

inline constexpr std::string_view kUploadBusyText = "正在上传中...";
inline constexpr std::string_view kUploadStartText = "正在上传头像，请等待...";
inline constexpr std::string_view kUploadFailedPrefix = "上传头像失败：";

struct UploadAvatarsOptions {
  std::string server_address;  // as typed; "/" is appended when missing
  std::string api_key;
  std::string avatar_folder;  // one "<name>.jpg" per creator
  int timeout_seconds = 0;    // per phase of each request; 0 or less: 30 s
  int page_size = 200;        // persons asked for per request
};

// Address and key from 编辑框_emby_url and 编辑框_emby_api.
UploadAvatarsOptions upload_options_from(const MediaServerSettings& server,
                                         std::string avatar_folder);

struct UploadAvatarsResult {
  bool listed = false;      // the persons list was read to its end
  int uploaded = 0;         // accepted by the server
  int refused = 0;          // upload requests that failed or were refused
  int missing = 0;          // persons without an avatar file
  std::string status_text;  // the final status message
  std::string error;        // why the list could not be read; never holds the key

  int failed() const { return refused + missing; }
};

// "上传头像完成，成功：" + uploaded + "      失败：" + failed.
std::string upload_status_text(int uploaded, int failed);

// The avatar file of a person: named as the avatar store names it, so that a
// name cannot reach outside the folder.
std::string avatar_file_for(const std::string& avatar_folder, std::string_view person_name);

// One run, on the calling thread.
UploadAvatarsResult upload_avatars(const UploadAvatarsOptions& options, StatusLine& status);

}  // namespace pelmora
