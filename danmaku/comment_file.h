// Telling a comment file from anything else the comment host may answer.
// A pure function; any thread may call it.
#pragma once

#include <string_view>

namespace pelmora {

// True for an XML document whose root element is <i>: the comment host
// answers so also for a part without comments. An error page, a JSON error
// or an empty or cut body is no comment file and must not be kept.
bool is_comment_file(std::string_view xml);

}  // namespace pelmora
