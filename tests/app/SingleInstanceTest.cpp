/*
 * Tests that two SingleInstance objects with the same name cannot both hold the lock. A refused
 * second Acquire makes the first holder's callback run, Release frees the name for a new holder,
 * and different SUNVANE_HOME folders give different lock paths. Each test points
 * SUNVANE_INSTANCE_DIR at its own temporary folder through InstanceFolder.
 */
#include "support/Deadlines.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

// The destructor unsets SUNVANE_INSTANCE_DIR before the member QTemporaryDir is removed, so the
// variable never names a deleted folder.
struct InstanceFolder {
    QTemporaryDir dir;
    InstanceFolder() { qputenv("SUNVANE_INSTANCE_DIR", dir.path().toUtf8()); }
    ~InstanceFolder() { qunsetenv("SUNVANE_INSTANCE_DIR"); }
};

} // namespace

TEST(SingleInstance, SecondIsRefusedAndRaisesFirst)
{
    EnsureApplication();
    InstanceFolder folder;
    int raised = 0;
    SingleInstance first(QStringLiteral("Sunvane V5.4.2"));
    ASSERT_TRUE(first.Acquire([&] { ++raised; }));

    SingleInstance second(QStringLiteral("Sunvane V5.4.2"));
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_FALSE(second.Held());
    // The test waits, processing events, until the first holder's callback has run once or the
    // deadline passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, testsupport::kWaitMs));
}

TEST(SingleInstance, ReleaseLetsTheNextStartRun)
{
    EnsureApplication();
    InstanceFolder folder;
    SingleInstance first(QStringLiteral("Sunvane V5.4.2"));
    ASSERT_TRUE(first.Acquire([] {}));
    first.Release();
    first.Release(); // twice is harmless

    SingleInstance next(QStringLiteral("Sunvane V5.4.2"));
    EXPECT_TRUE(next.Acquire([] {}));
}

TEST(SingleInstance, ProgramFoldersDoNotMeet)
{
    EnsureApplication();
    InstanceFolder folder;
    QTemporaryDir homeA, homeB;
    qputenv("SUNVANE_HOME", homeA.path().toUtf8());
    SingleInstance a(QStringLiteral("Sunvane V5.4.2"));
    qputenv("SUNVANE_HOME", homeB.path().toUtf8());
    SingleInstance b(QStringLiteral("Sunvane V5.4.2"));
    qunsetenv("SUNVANE_HOME");
    // Each instance read SUNVANE_HOME when it was built, so each keeps its own path after the
    // variable is unset.
    EXPECT_NE(a.LockPath(), b.LockPath());
    EXPECT_TRUE(a.Acquire([] {}));
    EXPECT_TRUE(b.Acquire([] {}));
}
