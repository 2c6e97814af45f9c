// Where the login host comes from: built in, the settings file, the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/service_hosts_file.h"
#include "service/service_hosts.h"
#include "ui/profile_file.h"

namespace pelmora {
namespace {

TEST(LoginHost, BuiltInThenSettingsThenEnvironment) {
  ::unsetenv("PELMORA_LOGIN_HOST");
  EXPECT_EQ(ServiceHosts{}.login_host, "passport.bilibili.com");
  EXPECT_EQ(service_hosts_from(ProfileFile("")).login_host, "passport.bilibili.com");

  const ProfileFile settings("[服务]\r\nlogin_host=http://127.0.0.1:8124\r\n");
  EXPECT_EQ(service_hosts_from(settings).login_host, "http://127.0.0.1:8124");
  EXPECT_EQ(service_hosts_from(settings).api_host, "api.bilibili.com");

  ::setenv("PELMORA_LOGIN_HOST", "http://127.0.0.1:8125", 1);
  EXPECT_EQ(service_hosts_from(settings).login_host, "http://127.0.0.1:8125");
  ::setenv("PELMORA_LOGIN_HOST", "", 1);  // set but empty: no override
  EXPECT_EQ(service_hosts_from(settings).login_host, "http://127.0.0.1:8124");
  ::unsetenv("PELMORA_LOGIN_HOST");
}

}  // namespace
}  // namespace pelmora
