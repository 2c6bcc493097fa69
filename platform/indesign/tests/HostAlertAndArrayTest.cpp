/*
 * Tests the host's array allocator, which can be told to fail after a number of allocations, and
 * its error alerts, which are kept in a list for tests to read. Both work on state shared by the
 * whole program. Each test therefore puts back what it set before it ends.
 */
#include <gtest/gtest.h>

#include "indesign/CAlert.h"
#include "indesign/K2Memory.h"
#include "indesign/PMString.h"

TEST(HostArrays, FailOnDemandAndCountLiveArrays) {
  int32_t live = OzHostAllocLiveBlocks();
  OzHostAllocFailAfter(2);
  void* a = K2AllocateArray(16);
  void* b = K2AllocateArray(0);
  void* c = K2AllocateArray(16);
  void* d = K2AllocateArray(16);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(d, nullptr);  // failing goes on until reset
  // The array of size 0 gets a real block too and counts as live; the two failed requests add
  // nothing.
  EXPECT_EQ(OzHostAllocLiveBlocks(), live + 2);
  OzHostAllocResetFailure();
  void* e = K2AllocateArray(16);
  EXPECT_NE(e, nullptr);
  for (void* p : {a, b, e}) K2FreeArray(p);
  K2FreeArray(nullptr);
  EXPECT_EQ(OzHostAllocLiveBlocks(), live);
}

TEST(HostAlerts, ErrorAlertsAreRecordedTranslatedWhenTranslatable) {
  OzSetStringTranslator([](const PMString& key, PMString* out) {
    if (key.GetUTF8() != "43A1aNoData") return false;
    *out = PMString("No data source is open.");
    return true;
  });
  OzClearRecordedAlerts();
  EXPECT_EQ(CAlert::ErrorAlert(PMString("43A1aNoData")), 1);
  PMString asItStands("43A1aNoData");
  asItStands.SetTranslatable(false);
  CAlert::ErrorAlert(asItStands);
  ASSERT_EQ(OzRecordedAlerts().size(), 2u);
  EXPECT_EQ(OzRecordedAlerts()[0].kind, "error");
  EXPECT_EQ(OzRecordedAlerts()[0].text, "No data source is open.");
  EXPECT_EQ(OzRecordedAlerts()[1].text, "43A1aNoData");
  OzClearRecordedAlerts();
  EXPECT_TRUE(OzRecordedAlerts().empty());
  OzSetStringTranslator({});
}
