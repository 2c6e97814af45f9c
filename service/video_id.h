// What a video id taken from an answer must look like before the program
// builds an address, a folder name or a row from it. Pure; any thread.
#pragma once

#include <string_view>

namespace pelmora {

// True for a non-empty id of ASCII letters and digits, as the service writes
// its BV ids. Anything else ("BV1&x=1", "../BV1") would change the lookup
// address it is put into, so the readers of answers pass over it.
bool is_plain_video_id(std::string_view id);

}  // namespace pelmora
