/*
 * Tests the singleton base TpvSingletonOf, with one small class per test. It covers lazy creation
 * by GetInstance, lookup by FindInstance and by the class key SingletonClass, and the
 * EpvSingletonException raised by a second construction. It also covers an instance built with new
 * being the registered one, no entry left behind when a constructor throws, and freeing at program
 * exit in the order of creation. Each destructor is private and overrides the base's, so no test
 * can delete an instance itself.
 */
#include "support/Singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Every instance lives until the test program ends, so each test has classes
// of its own.

namespace {

// Shared by the first two tests; either one may create the instance.
class TSameInstance : public TpvSingletonOf<TSameInstance>
{
private:
    ~TSameInstance() override = default;
};

class TOtherInstance : public TpvSingletonOf<TOtherInstance>
{
private:
    ~TOtherInstance() override = default;
};

class TSecondByDirectConstruction : public TpvSingletonOf<TSecondByDirectConstruction>
{
private:
    ~TSecondByDirectConstruction() override = default;
};

class TConstructedDirectly : public TpvSingletonOf<TConstructedDirectly>
{
private:
    ~TConstructedDirectly() override = default;
};

// The static counter lets the test see that a second GetInstance really constructs again: Attempts
// becomes 1 on the throwing try and 2 on the successful one.
class TFailsOnce : public TpvSingletonOf<TFailsOnce>
{
public:
    static inline int Attempts = 0;

    TFailsOnce()
    {
        if (++Attempts == 1)
            throw std::runtime_error("cannot connect");
    }

private:
    ~TFailsOnce() override = default;
};

class TFreedFirst : public TpvSingletonOf<TFreedFirst>
{
private:
    // Writing to stderr lets the death test below check the order in which the instances are
    // freed.
    ~TFreedFirst() override { std::fputs("TFreedFirst freed\n", stderr); }
};

class TFreedSecond : public TpvSingletonOf<TFreedSecond>
{
private:
    ~TFreedSecond() override { std::fputs("TFreedSecond freed\n", stderr); }
};

} // namespace

namespace tamrin_test::nested {

// Kept inside a nested namespace so the test shows that the exception message names only the plain
// class name, without namespace qualifiers.
class TDBRegistrationManager : public TpvSingletonOf<TDBRegistrationManager>
{
private:
    ~TDBRegistrationManager() override = default;
};

} // namespace tamrin_test::nested

TEST(SingletonTest, GetInstanceCreatesOnceAndReturnsTheSameObject)
{
    // Holds only if no earlier test has already created a TSameInstance.
    ASSERT_EQ(TSameInstance::FindInstance(), nullptr);

    TSameInstance* first = TSameInstance::GetInstance();

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TSameInstance::GetInstance(), first);
    EXPECT_EQ(TSameInstance::FindInstance(), first);
    // The base class lookup by the class key finds the same object as the typed lookup.
    EXPECT_EQ(TpvSingleton::FindInstance(TSameInstance::SingletonClass()), first);
}

TEST(SingletonTest, EachClassHasItsOwnInstance)
{
    TSameInstance* same = TSameInstance::GetInstance();
    EXPECT_EQ(TOtherInstance::FindInstance(), nullptr);

    TOtherInstance* other = TOtherInstance::GetInstance();

    // Both pointers are cast to the common base so that pointers of two unrelated classes can be
    // compared.
    EXPECT_NE(static_cast<TpvSingleton*>(other), static_cast<TpvSingleton*>(same));
    EXPECT_EQ(TSameInstance::FindInstance(), same);
}

TEST(SingletonTest, SecondConstructionRaisesWithThePlainClassName)
{
    // Returns the caught message, or "no exception", so a construction that does not throw shows
    // up in the EXPECT_EQ output instead of passing silently.
    auto messageOfSecond = [](auto construct) -> QString {
        try {
            construct();
        } catch (const EpvSingletonException& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    using tamrin_test::nested::TDBRegistrationManager;
    // The registered instances must exist first, so that the later new is the second construction.
    TSecondByDirectConstruction* first = TSecondByDirectConstruction::GetInstance();
    TDBRegistrationManager* manager = TDBRegistrationManager::GetInstance();

    EXPECT_EQ(messageOfSecond([] { new TSecondByDirectConstruction(); }),
              "Cannot create multiple instances of class \"TSecondByDirectConstruction\".");
    EXPECT_EQ(messageOfSecond([] { new TDBRegistrationManager(); }),
              "Cannot create multiple instances of class \"TDBRegistrationManager\".");

    // The rejected construction leaves the registered instance in place.
    EXPECT_EQ(TSecondByDirectConstruction::GetInstance(), first);
    EXPECT_EQ(TDBRegistrationManager::GetInstance(), manager);
}

TEST(SingletonTest, DirectlyConstructedInstanceIsTheRegisteredOne)
{
    // The registry takes ownership as the object is constructed.
    TConstructedDirectly* constructed = new TConstructedDirectly();

    // There is no GetInstance call before this line, so the registry entry can only come from the
    // constructor.
    EXPECT_EQ(TConstructedDirectly::FindInstance(), constructed);
    EXPECT_EQ(TConstructedDirectly::GetInstance(), constructed);
}

TEST(SingletonTest, ThrowingConstructorLeavesNoEntry)
{
    EXPECT_THROW(TFailsOnce::GetInstance(), std::runtime_error);
    EXPECT_EQ(TFailsOnce::FindInstance(), nullptr);

    // The failed attempt must not count as an existing instance.
    TFailsOnce* instance = TFailsOnce::GetInstance();

    // A count of 2 shows that the failed attempt was not reused and a new object was built.
    EXPECT_EQ(TFailsOnce::Attempts, 2);
    EXPECT_EQ(TFailsOnce::FindInstance(), instance);
    EXPECT_EQ(TFailsOnce::GetInstance(), instance);
}

TEST(SingletonDeathTest, ProgramEndFreesInstancesInRegistrationOrder)
{
    // EXPECT_EXIT runs the block in a child process, so these instances and their exit output
    // never reach this process's registry. The pattern is matched against the child's stderr.
    EXPECT_EXIT(
        {
            TFreedFirst::GetInstance();
            TFreedSecond::GetInstance();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "TFreedFirst freed\nTFreedSecond freed\n");
}
