/*
 * Checks Form, the store of named control values. It covers the initial contents, that the change
 * observer fires only when a value really changes, and how number falls back on text it cannot
 * read.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/control_names.h"
#include "ui/form_defaults.h"

namespace pelmora {
namespace {

TEST(Form, InitialContentsMatchTheWindow) {
  Form form;
  apply_initial_contents(form);
  EXPECT_EQ(form.number(ctl::kMaxThreads), 5);
  EXPECT_EQ(form.number(ctl::kScrollSize), 25);
  EXPECT_EQ(form.number(ctl::kFixedSize), 18);
  EXPECT_TRUE(form.checked(ctl::kGroupByType));
  EXPECT_EQ(form.text(ctl::kParseLink), "BV1ty4y1g7KG");
  EXPECT_EQ(form.text(ctl::kEmbyApiKey), "");
}

TEST(Form, ObserverSeesOnlyRealChanges) {
  Form form;
  std::vector<std::string> seen;
  form.set_observer([&](const std::string& name, Form::Field) { seen.push_back(name); });
  form.set_text("a", "1");
  form.set_text("a", "1");
  form.set_checked("b", false);  // a new entry counts as a change
  form.set_checked("b", false);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(Form, NumberFallsBackOnNonNumbers) {
  Form form;
  form.set_text("n", "abc");
  EXPECT_EQ(form.number("n", 7), 7);
  // A leading space is accepted, so " 12" reads as 12. "abc" and a missing name both give the
  // fallback.
  form.set_text("n", " 12");
  EXPECT_EQ(form.number("n", 7), 12);
  EXPECT_EQ(form.number("missing", -1), -1);
}

}  // namespace
}  // namespace pelmora
