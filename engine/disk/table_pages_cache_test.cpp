/*
 * Follows one session's note on one page through an unknown and then a known version, another
 * table on the stack, a use ending and beginning again, and ForgetPage.
 */
#include "engine/disk/table_pages_cache.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(TablePagesCache, APageIsCurrentForASessionWhileItsTablesVersionHolds) {
  TKRVDiskTablePagesCacheManager cache;
  constexpr int32_t kTable = 100, kOther = 200, kPage = 7;
  EXPECT_FALSE(cache.IsPageCurrent(0, kPage)) << "no table in use";
  cache.BeginTableUse(0, kTable, 0);
  // No version is known yet, so this erases a note rather than recording one.
  cache.PageFetched(0, kPage);
  EXPECT_FALSE(cache.IsPageCurrent(0, kPage)) << "the table's version is not known yet";
  cache.NoteTableVersion(0, kTable, 5);
  cache.NoteTableVersion(0, kTable, 6);
  EXPECT_EQ(cache.TableVersion(0, kTable), 5) << "kept from the first reading of a use";
  cache.PageFetched(0, kPage);
  EXPECT_TRUE(cache.IsPageCurrent(0, kPage));
  // Session -2 has begun no use, so it has no current table.
  EXPECT_FALSE(cache.IsPageCurrent(-2, kPage)) << "the note is the session's own";

  // Another table on top of the stack is current now.
  cache.BeginTableUse(0, kOther, 1);
  EXPECT_FALSE(cache.IsPageCurrent(0, kPage));
  cache.EndTableUse(0, kOther, 1);
  // Ending kOther pops it, and kTable, with version 5, is current again.
  EXPECT_TRUE(cache.IsPageCurrent(0, kPage));

  // Both counters back to zero: the version is forgotten, and the next use reads it again.
  cache.BeginTableUse(0, kTable, 1);
  cache.EndTableUse(0, kTable, 1);
  EXPECT_TRUE(cache.IsPageCurrent(0, kPage)) << "counter 0 is still held";
  cache.EndTableUse(0, kTable, 0);
  EXPECT_EQ(cache.TableVersion(0, kTable), -1);
  cache.BeginTableUse(0, kTable, 0);
  cache.NoteTableVersion(0, kTable, 6);
  EXPECT_FALSE(cache.IsPageCurrent(0, kPage)) << "fetched under version 5";
  cache.PageFetched(0, kPage);
  EXPECT_TRUE(cache.IsPageCurrent(0, kPage));
  cache.ForgetPage(kPage);
  // ForgetPage drops the notes of every session.
  EXPECT_FALSE(cache.IsPageCurrent(0, kPage));
}

}  // namespace
}  // namespace korvel
