// A counted reference holder releases what it holds, once, however it goes.
#include "oz/OzRefCountedObject.h"

#include <gtest/gtest.h>

namespace {

int gAlive = 0;
struct Counted : OzRefCountedObject {
  Counted() { gAlive++; }
  ~Counted() override { gAlive--; }
};

TEST(OzRef, ReleasesWhatItHoldsOnce) {
  {
    OzRef<Counted> a(new Counted);
    EXPECT_EQ(gAlive, 1);
    a->AddRef();  // a second owner
    OzRef<Counted> b(a.get());
    OzRef<Counted> c(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(c->GetRefCount(), 2);
    b.reset();
    EXPECT_EQ(gAlive, 1);
  }
  EXPECT_EQ(gAlive, 0);
  OzRef<Counted> d(new Counted);
  Counted* kept = d.forget();
  EXPECT_FALSE(d);
  EXPECT_EQ(gAlive, 1);
  d.reset(kept);
  d = OzRef<Counted>();
  EXPECT_EQ(gAlive, 0);
  OzRef<Counted> none(nullptr);  // a Query... that found nothing
  EXPECT_FALSE(none);
}

}  // namespace
