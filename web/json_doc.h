// One JSON value with path access ("data.pages[0].cid"). Every service answer
// passes through one, and the task records are built with one. Used by one
// thread at a time; documents travel between threads only as text.
// No operation throws; failures give the empty result.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class JsonDoc {
 public:
  JsonDoc();  // holds an empty object
  ~JsonDoc();
  JsonDoc(JsonDoc&&) noexcept;
  JsonDoc& operator=(JsonDoc&&) noexcept;
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;

  // True for a well-formed object, array, number or true/false, and for a
  // bare quoted text (the root is then that text). A malformed text leaves
  // null ("null" from to_text); an empty text leaves nothing (""); "null"
  // gives false. Nesting deeper than 512 counts as malformed.
  bool parse(std::string_view text);
  std::string to_text() const;

  // Writes create a missing member of an existing object, or the element just
  // past the end of an existing array; through a missing parent they change
  // nothing. The empty path names the root.
  void set_text(std::string_view path, std::string_view text);
  void set_number(std::string_view path, double number);
  // Plain form: a text as itself, numbers as JavaScript writes them, arrays as
  // their elements' plain forms joined by ",", objects "[object Object]",
  // null or missing "".
  std::string get_text(std::string_view path) const;
  std::string get_json(std::string_view path) const;  // compact JSON; "" when missing
  double get_number(std::string_view path) const;     // 0 unless a number
  // Integer ids (aid, cid, mid) as decimal text, all digits of the parsed
  // integer kept; "" unless a number.
  std::string get_id_text(std::string_view path) const;
  int count(std::string_view path) const;
  JsonDoc get_object(std::string_view path) const;

  void clear();
  bool exists(std::string_view path) const;
  // 0 missing/null, 1 bool, 2 number, 4 object, 5 array, 6 text, -1 other.
  int type_of(std::string_view path) const;
  // With `merge`, an object merges into an object there (new members replace
  // texts, true/false, numbers and null; objects merge recursively) and an
  // array there takes the new elements at its end. False when nothing changed.
  bool set_json(std::string_view path, std::string_view json, bool merge = false);
  std::vector<std::string> member_names(std::string_view path) const;
  void append(std::string_view path, std::string_view value, bool raw_json = false,
              bool at_front = false);
  // Element `index` as compact JSON, or with `plain` as text (text elements only).
  std::string get_element_text(std::string_view path, int index, bool plain = false) const;
  JsonDoc get_element_object(std::string_view path, int index) const;
  void set_element(std::string_view path, int index, std::string_view value, bool raw_json = false);
  void remove_at(std::string_view path, int index);
  void remove(std::string_view path);
  // Plain forms of the text, number and true/false values under the path, in
  // document order; with `recursive` those of nested objects and arrays too.
  std::vector<std::string> leaf_values(std::string_view path, bool recursive = false) const;

 private:
  struct Impl;
  const Impl& view() const;  // a moved-from document reads as holding nothing
  Impl& edit();
  std::unique_ptr<Impl> impl_;
};

// Compact JSON text of a double as JavaScript writes numbers.
std::string json_number_text(double value);
// A JSON string literal with the program's escape set: quote, backslash and the
// five short escapes; control and invisible format characters as four-digit
// lower-case hex escapes; all other characters as they are. Bytes that are no
// UTF-8 come out as the escape of U+FFFD.
std::string json_quote(std::string_view text);

}  // namespace pelmora
