// A save killed (SIGKILL) at every step: the document is always its last good copy or the new
// one, never missing or cut short, and the next save into the folder removes what the killed one
// left.
#include "GridStreams.h"
#include "TempFiles.h"
#include "killsteps.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace savekill_test {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(SaveKill, ASaveKilledAtAnyStepLeavesAWholeDocument) {
  const fs::path dir = fs::path(oxtest::TempRoot()) / "docs";
  const std::string doc = (dir / "table.oxl").string(), other = (dir / "other.oxl").string();
  const std::string old = "the last good copy", fresh = std::string(100000, 'n') + " the new copy";
  int steps = oxtest::KillAtEveryStep(
      [&] {
        fs::remove_all(dir);
        fs::create_directories(dir);
        oxtest::WriteFile(doc, old);
      },
      [&] {
        std::string reason;
        return oxgrid::ReplaceFile(doc, fresh, true, reason);
      },
      [&](int step, bool finished) {
        SCOPED_TRACE(step);
        const std::string now = oxtest::ReadFile(doc);
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
        if (finished) {
          EXPECT_EQ(now, fresh);
        }
        // The next save into the folder (by a program that runs now) clears the killed one's
        // leftover; the document and its previous copy stay.
        std::string reason;
        ASSERT_TRUE(oxgrid::ReplaceFile(other, "another document", false, reason)) << reason;
        std::set<std::string> expected{"table.oxl", "other.oxl"};
        if (fs::exists(doc + ".bak")) {
          expected.insert("table.oxl.bak");
          EXPECT_EQ(oxtest::ReadFile(doc + ".bak"), old);
        }
        EXPECT_EQ(Names(dir), expected);
      });
  // The temporary made, written, the previous copy kept, the rename.
  EXPECT_EQ(steps, 4);
}

} // namespace savekill_test
