// One uploader per user, in the process: two instances over one runtime folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "QtPrinters.h"
#include "platform/SingleInstance.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;

TEST(SingleInstanceTest, ALaterStartFindsTheRunningOneAndAsksForItsWindow) {
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>(folder.path());
    QStringList asked;
    first->onShowRequested = [&](const QString& token) { asked << token; };
    ASSERT_EQ(first->claim(), Claim::First);
    EXPECT_EQ(first->problem(), QString());

    SingleInstance later(folder.path());
    EXPECT_EQ(later.claim(), Claim::Running);
    EXPECT_EQ(later.runningProcess(), QCoreApplication::applicationPid());
    ASSERT_TRUE(later.askToShow(5s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
    EXPECT_EQ(asked, QStringList{QString()}) << "a start without a token passes none";
    // The desktop's activation token of the later start reaches the running one as it was given;
    // what could not be one is not passed on.
    const QString token = QStringLiteral("gnome-shell/PallixUploader/1234-5-host_TIME42");
    for (const QString& given : {token, QStringLiteral("a b"), QString(256, u'x')}) {
        ASSERT_TRUE(later.askToShow(5s, given));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 4; }, 5000));
    EXPECT_EQ(asked.count(token), 1) << asked.join(u'|').toStdString();
    EXPECT_EQ(asked.count(QString()), 3) << asked.join(u'|').toStdString();
    // A wait for the running one ends at its bound while it runs, and claims once it has ended.
    EXPECT_EQ(later.claimWithin(200ms), Claim::Running);
    first.reset();
    EXPECT_EQ(later.claimWithin(5s), Claim::First);
}

// A lock and a socket left by an instance that ended without removing them do not count.
TEST(SingleInstanceTest, WhatAnEndedInstanceLeftBehindIsTakenOver) {
    QTemporaryDir folder;
    QFile lock(folder.filePath(QStringLiteral("pallix-uploader.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\npallix-uploader\n\n");  // a process that does not exist
    lock.close();
    QLocalServer left;
    ASSERT_TRUE(left.listen(folder.filePath(QStringLiteral("pallix-uploader.socket"))));
    left.close();

    SingleInstance instance(folder.path());
    int asked = 0;
    instance.onShowRequested = [&](const QString&) { ++asked; };
    EXPECT_EQ(instance.claim(), Claim::First);
    EXPECT_EQ(instance.problem(), QString());
    SingleInstance later(folder.path());
    EXPECT_EQ(later.claim(), Claim::Running);
    ASSERT_TRUE(later.askToShow(5s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
}

// Only the one request brings the window forward, and only with what can be a token.
TEST(SingleInstanceTest, OtherWordsOnTheSocketDoNothing) {
    QTemporaryDir folder;
    SingleInstance instance(folder.path());
    int asked = 0;
    instance.onShowRequested = [&](const QString&) { ++asked; };
    ASSERT_EQ(instance.claim(), Claim::First);
    for (const QByteArray& words :
         {QByteArray("shows\n"), QByteArray("show"), QByteArray(64 * 1024, 'x'),
          QByteArray("SHOW\n"), QByteArray("show \n"), QByteArray("show a b\n"),
          QByteArray("show \x01\n"), "show " + QByteArray(256, 'x') + '\n'}) {
        QLocalSocket socket;
        socket.connectToServer(folder.filePath(QStringLiteral("pallix-uploader.socket")));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(words);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
        QTest::qWait(100);
    }
    EXPECT_EQ(asked, 0);
}

// Without a usable runtime folder nothing keeps starts apart, and the reason is given.
TEST(SingleInstanceTest, AFolderThatCannotHoldTheLockIsReported) {
    for (const QString& folder : {QString(), QStringLiteral("/nonexistent/runtime")}) {
        SCOPED_TRACE(folder.toStdString());
        SingleInstance instance(folder);
        EXPECT_EQ(instance.claim(), Claim::Unavailable);
        EXPECT_FALSE(instance.problem().isEmpty());
    }
}

}  // namespace
}  // namespace pallix::test
