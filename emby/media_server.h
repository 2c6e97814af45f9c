// Talking to the user's media server (Emby or Jellyfin) for the avatar upload:
// the persons list and the primary-image upload. Paths carry no "emby/" prefix
// (Emby serves the bare routes, Jellyfin 12 serves only those) and the API key
// travels in the Authorization and X-Emby-Token headers, never in an address,
// a status text or an error text. Synchronous; any thread. Never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct MediaServer {
  std::string address;  // ends with "/" (media_server_address)
  std::string api_key;
  int timeout_seconds = 0;  // per phase; 0 or less: 30 s
};

// The typed address with "/" appended when it does not end with one.
std::string media_server_address(std::string_view typed);

// False for a key a header line cannot carry (control characters, quotes).
bool usable_api_key(std::string_view api_key);

// "Authorization: MediaBrowser Token="KEY"" CR LF "X-Emby-Token: KEY";
// empty for an unusable key.
std::string media_server_auth_headers(std::string_view api_key);

struct MediaPerson {
  std::string name;
  std::string id;
};

struct PersonsPage {
  bool ok = false;  // a JSON object with an "Items" array
  std::vector<MediaPerson> persons;
  int item_count = 0;    // items on the page, also those left out
  int start_index = -1;  // the answer's "StartIndex"; -1 when it has none
};

// One answer of the persons call. Items without a name or an id are left out.
PersonsPage parse_persons_page(std::string_view json);

struct PersonsListing {
  bool ok = false;
  std::vector<MediaPerson> persons;  // also those read before a failure
  int status = 0;                    // HTTP status of the last answer
  std::string error;                 // why !ok, for the user; never holds the key
};

// Reads the list to its end, `page_size` persons per request (StartIndex and
// Limit). A server that ignores StartIndex (Jellyfin) is asked once for the
// whole list instead.
PersonsListing list_persons(const MediaServer& server, int page_size = 200);

struct ImageUpload {
  bool ok = false;  // a 2xx answer
  int status = 0;
  std::string status_text;  // "204 No Content", or a numbered error text
};

// Sends the Base64 text of a JPEG as the person's primary image.
ImageUpload upload_primary_image(const MediaServer& server, std::string_view person_id,
                                 std::string_view jpeg_bytes);

// Escapes every byte outside A-Z a-z 0-9 "-._~" for one path segment.
std::string path_segment(std::string_view text);

}  // namespace pelmora
