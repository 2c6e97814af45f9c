/*
 * Uploads each media-server person's avatar file as that person's primary image and reports the
 * outcome on the status line. upload_options_from fills the options from the settings, and
 * upload_avatars lists the persons, maps each name to a file with avatar_file_for, reads it with
 * read_avatar and uploads it. Each person counts as uploaded, refused or missing, and
 * upload_status_text forms the final message.
 */
#include "emby/upload_avatars.h"

#include <fstream>
#include <iterator>

#include "emby/media_server.h"
#include "web/path_checks.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

// Fails on an absent, unopenable, badly read or empty file, so an empty file counts as missing
// instead of being uploaded.
bool read_avatar(const std::string& path, std::string& bytes) {
  if (!file_exists(path))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !bytes.empty();
}

}  // namespace

UploadAvatarsOptions upload_options_from(const MediaServerSettings& server,
                                         std::string avatar_folder) {
  UploadAvatarsOptions options;
  options.server_address = server.address;
  options.api_key = server.api_key;
  options.avatar_folder = std::move(avatar_folder);
  return options;
}

std::string upload_status_text(int uploaded, int failed) {
  return "上传头像完成，成功：" + std::to_string(uploaded) + "      失败：" +
         std::to_string(failed);
}

std::string avatar_file_for(const std::string& avatar_folder, std::string_view person_name) {
  const std::string name = clean_file_name(person_name);
  // Either part empty gives an empty path.
  if (name.empty() || avatar_folder.empty())
    return {};
  std::string path = avatar_folder;
  // Folder "/a" becomes "/a/", so name "Bo" gives "/a/Bo.jpg"; "/a/" is left as it is.
  if (!path.ends_with("/"))
    path += "/";
  return path + name + ".jpg";
}

UploadAvatarsResult upload_avatars(const UploadAvatarsOptions& options, StatusLine& status) {
  UploadAvatarsResult result;
  try {
    status.show_status(kUploadStartText);
    const MediaServer server{media_server_address(options.server_address), options.api_key,
                             options.timeout_seconds};
    PersonsListing listing = list_persons(server, options.page_size);
    // Taken before the loop, so an exception during the uploads keeps the listing's outcome and
    // error text.
    result.listed = listing.ok;
    result.error = std::move(listing.error);
    for (const MediaPerson& person : listing.persons) {
      std::string bytes;
      if (!read_avatar(avatar_file_for(options.avatar_folder, person.name), bytes)) {
        ++result.missing;
        continue;
      }
      if (upload_primary_image(server, person.id, bytes).ok)
        ++result.uploaded;
      else
        ++result.refused;
    }
  } catch (...) {
    // A listing error already set wins; catching everything lets the status line always get a
    // final message.
    if (result.error.empty())
      result.error = "上传中途停止";
  }
  // Counts are shown only when the list was read to its end; otherwise the failure text replaces
  // them, even if some uploads went through.
  result.status_text = result.listed ? upload_status_text(result.uploaded, result.failed())
                                     : std::string(kUploadFailedPrefix) + result.error;
  status.show_status(result.status_text);
  return result;
}

}  // namespace pelmora
