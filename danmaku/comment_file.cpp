/*
 * With pugixml, any parse error, a cut body included, gives false before the root's name is
 * checked.
 */
#include "danmaku/comment_file.h"

#include <pugixml.hpp>

namespace pelmora {

bool is_comment_file(std::string_view xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  return parsed && std::string_view(document.document_element().name()) == "i";
}

}  // namespace pelmora
