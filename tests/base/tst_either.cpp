// SPDX-License-Identifier: MIT
#include "base/either.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace quillory;

class TestEither : public QObject
{
    Q_OBJECT

private slots:
    void valueSides()
    {
        // Right holds the value and Left holds a QString message. Each side answers isRight/isLeft
        // and hands back its own content.
        const Either<QByteArray> right = Right{QByteArray("pdf")};
        QVERIFY(right.isRight());
        QVERIFY(!right.isLeft());
        QCOMPARE(right.rightValue(), QByteArray("pdf"));

        const Either<QByteArray> left = Left{QStringLiteral("cannot write")};
        QVERIFY(left.isLeft());
        QVERIFY(!left.isRight());
        QCOMPARE(left.leftValue(), QStringLiteral("cannot write"));
    }

    void voidSides()
    {
        // Right<void>{} names its type explicitly, because there is no value to deduce it from.
        const Either<void> right = Right<void>{};
        QVERIFY(right.isRight());
        QVERIFY(!right.isLeft());

        const Either<void> left = Left{QStringLiteral("disk full")};
        QVERIFY(left.isLeft());
        QVERIFY(!left.isRight());
        QCOMPARE(left.leftValue(), QStringLiteral("disk full"));
    }

    // An empty message is still a failure: the side decides, not the text.
    void emptyMessageIsStillLeft()
    {
        const Either<void> none = Left{QString()};
        QVERIFY(none.isLeft());
        // A Left converts to an Either of any value type, here int, since it carries only the
        // message.
        const Either<int> zero = Left{QString()};
        QVERIFY(zero.isLeft());
    }

    // foldAsync awaits onLeft with the message, or onRight, which takes no argument for void, and
    // yields that task's result. The calls list shows that each fold ran one continuation, in
    // order.
    void voidFoldAsyncRunsExactlyOneSide()
    {
        const Either<void> right = Right<void>{};
        const Either<void> left = Left{QStringLiteral("bad")};
        QStringList calls;
        auto onLeft = [&](const QString &m) -> QCoro::Task<QString> {
            calls << QStringLiteral("left:") + m;
            co_return m;
        };
        auto onRight = [&]() -> QCoro::Task<QString> {
            calls << QStringLiteral("right");
            co_return QStringLiteral("done");
        };
        QCOMPARE(QCoro::waitFor(right.foldAsync(onLeft, onRight)), QStringLiteral("done"));
        QCOMPARE(QCoro::waitFor(left.foldAsync(onLeft, onRight)), QStringLiteral("bad"));
        QCOMPARE(calls, (QStringList{QStringLiteral("right"), QStringLiteral("left:bad")}));
    }

    // The value continuation gets the value itself, not a copy made on the way.
    void foldAsyncHandsOverTheStoredValue()
    {
        const Either<QByteArray> right = Right{QByteArray("bytes")};
        const QByteArray *seen = nullptr;
        auto onLeft = [&](const QString &) -> QCoro::Task<int> { co_return -1; };
        auto onRight = [&](const QByteArray &v) -> QCoro::Task<int> {
            seen = &v;
            co_return int(v.size());
        };
        QCOMPARE(QCoro::waitFor(right.foldAsync(onLeft, onRight)), 5);
        // Equal addresses show that onRight received a reference to the value stored inside
        // `right`.
        QCOMPARE(seen, &right.rightValue());
    }
};

// QTEST_GUILESS_MAIN: Either uses no widgets.
QTEST_GUILESS_MAIN(TestEither)
#include "tst_either.moc"
