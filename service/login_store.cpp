/*
 * Keeps a login in a small JSON file. load_login reads a bounded number of bytes, parses them and
 * copies each known key into its LoginCookies member through the kStoredFields table. save_login
 * walks the same table the other way, then writes the file atomically. Both reject values that
 * fail is_safe_cookie_value, and remove_login only deletes the file.
 */
#include "service/login_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "web/file_write.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr int kFileMode = 0600;
constexpr int kFolderMode = 0700;
// A login is a few hundred bytes; anything far larger is not our file.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

constexpr std::string_view kBrokenText = "登录信息文件已损坏，请重新扫码登录";
constexpr std::string_view kUnreadableText = "无法读取登录信息文件";

// Pairs a JSON key with a LoginCookies member pointer, so loading and saving share one list of
// keys.
struct StoredField {
  std::string_view key;
  std::string LoginCookies::*member;
};

constexpr StoredField kStoredFields[] = {
    {"SESSDATA", &LoginCookies::sessdata},
    {"bili_jct", &LoginCookies::bili_jct},
    {"DedeUserID", &LoginCookies::dede_user_id},
    {"DedeUserID__ckMd5", &LoginCookies::dede_user_id_md5},
    {"sid", &LoginCookies::sid},
    {"refresh_token", &LoginCookies::refresh_token},
};

// Gives kBroken with empty cookies and the message.
LoginFileLoad broken(std::string_view message) {
  return {LoginFileState::kBroken, {}, std::string(message)};
}

// Reads at most kMaxFileBytes + 1 bytes; false when the file cannot be read
// (errno tells why).
bool read_small_file(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  // Anything but a regular file, such as a folder at the path, is refused with errno set to
  // EISDIR, so load_login reports it as unreadable, not as missing.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  char buffer[4096];
  bool ok = true;
  // Reads 4096 bytes at a time until end of file or until the bytes pass kMaxFileBytes. Stopping
  // there lets load_login see the excess and call the file broken without reading all of it. EINTR
  // retries; any other read error returns false.
  while (bytes.size() <= kMaxFileBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ok;
}

// Makes each missing folder on the way to the file, private to the owner.
bool make_folders_for(const std::string& path) {
  // The search starts at index 1, so a leading '/' never gives an empty folder name: "/a/b/f.json"
  // makes "/a" and then "/a/b", never the file. A folder that already exists keeps its own mode.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

}  // namespace

LoginFileLoad load_login(const std::string& path) {
  std::string bytes;
  if (!read_small_file(path, bytes)) {
    // A missing file, or a missing folder on the way to it, gives the default result, kNoFile. Any
    // other failure is kBroken with the unreadable text.
    if (errno == ENOENT || errno == ENOTDIR)
      return {};
    return broken(kUnreadableText);
  }
  JsonDoc doc;
  // 4 is the type code that play_streams.cpp names kJsonObject, so the root must be an object.
  if (bytes.size() > kMaxFileBytes || !doc.parse(bytes) || doc.type_of("") != 4)
    return broken(kBrokenText);
  LoginCookies cookies;
  for (const StoredField& field : kStoredFields) {
    const int type = doc.type_of(field.key);
    // A field whose type is 0 is skipped and its member stays empty; whether the result holds a
    // login is checked after the loop.
    if (type == 0)
      continue;
    // Text values only, and only those that can be sent as they are.
    const std::string value = doc.get_text(field.key);
    if (type != 6 || (!value.empty() && !is_safe_cookie_value(value)))
      return broken(kBrokenText);
    cookies.*field.member = value;
  }
  if (!cookies.logged_in())
    return broken(kBrokenText);
  return {LoginFileState::kLoggedIn, std::move(cookies), {}};
}

bool save_login(const std::string& path, const LoginCookies& cookies) {
  if (path.empty() || !cookies.logged_in())
    return false;
  JsonDoc doc;
  for (const StoredField& field : kStoredFields) {
    const std::string& value = cookies.*field.member;
    // Empty members are left out of the file, and a later load gives them back empty.
    if (value.empty())
      continue;
    // One value that fails the check stops the whole save before any folder or file is touched.
    if (!is_safe_cookie_value(value))
      return false;
    doc.set_text(field.key, value);
  }
  if (!make_folders_for(path))
    return false;
  return write_file_atomically(path, doc.to_text() + "\n", kFileMode);
}

bool remove_login(const std::string& path) {
  // A file that is already gone counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace pelmora
