/*
 * Exercises mirn::object, a handle whose reference count lives in a shared registry, so handles
 * made separately from one object's pointer share a single count. That holds whether they come
 * from the same pointer, from a base part at another address, or from a conversion or cast. The
 * fixture records the registry size in SetUp and requires TearDown to see it again, so an entry
 * that outlives its handles fails the test. Two global counters record destructor runs, so each
 * test can tell when the object died and whether it died as a whole.
 */
#include "core/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/exception.h"

namespace {

// base_a's destructor is virtual and runs last when a whole is destroyed, so one destroyed whole
// raises both counters by one.
std::atomic<int> g_destroyed{0};
std::atomic<int> g_whole_destroyed{0};

struct base_a {
    virtual ~base_a() { ++g_destroyed; }
    long a = 1;
};

struct base_b {
    virtual ~base_b() = default;
    long b = 2;
};

// base_b sits at a non-zero offset inside whole.
struct whole : base_a, base_b {
    // Counts only whole objects, telling the destruction of a whole apart from that of a lone
    // base_a.
    ~whole() override { ++g_whole_destroyed; }
    long payload[4] = {};
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_destroyed = 0;
        g_whole_destroyed = 0;
        // Compares against the count found at the start rather than zero, so entries held
        // elsewhere in the process do not break the check.
        registered_before_ = mirn::detail::registered_object_count();
    }
    void TearDown() override {
        EXPECT_EQ(mirn::detail::registered_object_count(), registered_before_)
            << "every registry entry must be gone once its handles are";
    }
    std::size_t registered_before_ = 0;
};

TEST_F(ObjectTest, HandlesFromTheSameRawPointerShareOneCount) {
    auto* w = new whole;
    {
        mirn::object<whole> first(w);
        {
            mirn::object<whole> second(w);
            EXPECT_EQ(first, second);
        }
        EXPECT_EQ(g_whole_destroyed, 0);
    }
    // Both handles joined one count: had each kept its own, the end of the inner scope would
    // already have destroyed w, and g_destroyed reaching exactly one shows no second deletion.
    EXPECT_EQ(g_whole_destroyed, 1);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectTest, BasePartAtAnOffsetJoinsTheWholeObjectsCount) {
    auto* w = new whole;
    base_b* part = w;
    // Guards the premise: the part handle sees a different address from the whole object, yet it
    // must still join the whole object's count.
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(w));
    mirn::object<base_b> part_handle;
    {
        mirn::object<whole> owner(w);
        part_handle = mirn::object<base_b>(part);
    }
    EXPECT_EQ(g_whole_destroyed, 0) << "the part's handle keeps the whole object alive";
    part_handle.reset();
    EXPECT_EQ(g_whole_destroyed, 1);
}

TEST_F(ObjectTest, LargerRegistrationUpgradesTheDeleter) {
    auto* w = new whole;
    base_a* front = w;  // same address as the whole object, smaller type
    ASSERT_EQ(static_cast<void*>(front), static_cast<void*>(w));
    mirn::object<base_a> small(front);
    {
        // front has the whole object's address but only base_a's type, so the later registration
        // as whole must decide how the final release through small destroys it.
        mirn::object<whole> large(w);
    }
    small.reset();
    EXPECT_EQ(g_whole_destroyed, 1) << "destroyed through the larger registered type";
}

TEST_F(ObjectTest, EarlierInnerRegistrationMovesToTheOuterObject) {
    auto* w = new whole;
    mirn::object<base_b> inner(static_cast<base_b*>(w));
    mirn::object<whole> outer(w);
    // inner was registered first at base_b's inner address, and outer then registered the
    // enclosing object, so releasing inner only drops the shared count.
    inner.reset();
    EXPECT_EQ(g_whole_destroyed, 0);
    outer.reset();
    EXPECT_EQ(g_whole_destroyed, 1);
}

TEST_F(ObjectTest, EmptyHandles) {
    mirn::object<base_a> empty;
    mirn::object<base_a> copy(empty);
    EXPECT_FALSE(copy.valid());
    // A handle built from nullptr is empty and tests false, like a default-constructed one.
    EXPECT_FALSE(mirn::object<base_a>(nullptr));
    try {
        empty.get();
        FAIL() << "get on an empty handle must throw";
    } catch (const mirn::exception& e) {
        // where() names the handle's own instantiation, so the message shows which handle type was
        // empty.
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::object<(anonymous namespace)::base_a>::get");
    }
}

TEST_F(ObjectTest, AssigningTheLastReferenceToItselfKeepsTheObject) {
    mirn::object<whole> h(new whole);
    auto& alias = h;
    // Self-assignment through an alias of the only handle must not release the object before
    // taking it again.
    h = alias;
    EXPECT_EQ(g_whole_destroyed, 0);
    mirn::object<whole> other(h.raw());
    h.reset();
    // The temporary registers other's own raw pointer and so joins its count; assigning it over
    // other's last reference must keep the object, where releasing the old value first would
    // destroy it.
    other = mirn::object<whole>(other.raw());  // same object, last reference
    EXPECT_EQ(g_whole_destroyed, 0);
    // Reads through other to show the object is still reachable, not only that its destructor did
    // not run.
    EXPECT_EQ(other->payload[0], 0);
}

TEST_F(ObjectTest, ConversionAndCastShareTheCount) {
    mirn::object<whole> w(new whole);
    mirn::object<base_b> as_b = w;
    // object_cast goes from base_b back down to whole and still shares the one count, so back
    // alone keeps the object after w and as_b are released.
    mirn::object<whole> back = mirn::object_cast<whole>(as_b);
    ASSERT_TRUE(back.valid());
    w.reset();
    as_b.reset();
    EXPECT_EQ(g_whole_destroyed, 0);
    back.reset();
    EXPECT_EQ(g_whole_destroyed, 1);
}

struct self_handle_maker : base_a {
    // A method that makes a handle from `this`, as sinks do.
    mirn::object<base_a> self() { return mirn::object<base_a>(this); }
};

TEST_F(ObjectTest, ConcurrentCopiesAndReleasesDestroyOnce) {
    auto* obj = new self_handle_maker;
    mirn::object<self_handle_maker> owner(obj);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each make 2000 copies and, through self(), a second handle from the raw
        // this, all joining one count at once; the single destruction afterwards shows no count
        // was lost or doubled.
        threads.emplace_back([&owner] {
            for (int i = 0; i < 2000; ++i) {
                mirn::object<self_handle_maker> copy = owner;
                mirn::object<base_a> self = copy->self();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_destroyed, 0);
    owner.reset();
    EXPECT_EQ(g_destroyed, 1);
}

struct releases_handle_in_destructor : base_a {
    mirn::object<base_a> held;
};

TEST_F(ObjectTest, DestructorsRunOutsideTheRegistryLock) {
    auto* outer = new releases_handle_in_destructor;
    // Releasing h destroys outer, whose held member releases the inner base_a from inside that
    // destruction, so g_destroyed counts both base_a parts.
    outer->held = mirn::object<base_a>(new base_a);
    mirn::object<releases_handle_in_destructor> h(outer);
    h.reset();  // would deadlock if the destructor ran under the lock
    EXPECT_EQ(g_destroyed, 2);
}

}  // namespace
