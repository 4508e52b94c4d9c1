/*
 * Checks that a path with no resource behind it is reported absent and reads back empty.
 */
#include "resources/resources.h"

#include <QtTest/QTest>

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void missingResourceIsEmpty()
    {
        QVERIFY(!ResourceExists(QStringLiteral("does/not/exist")));
        QVERIFY(ReadResource(QStringLiteral("does/not/exist")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
