#include "app/dialogregistry.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;

namespace {

// Stands in for each of the fourteen dialogs and notes when it is destroyed.
template <DialogId Id>
class Probe : public VorniDialog
{
public:
    static constexpr DialogId kId = Id;
    Probe(QWidget *parent, QList<int> *log) : VorniDialog(parent), m_log(log) {}
    ~Probe() override { m_log->append(int(Id)); }

private:
    QList<int> *m_log;
};

template <int... I>
void createAll(DialogRegistry &r, QWidget *parent, QList<int> *log, std::integer_sequence<int, I...>)
{
    // Created back to front, so that the destruction order cannot follow the creation order.
    (r.ensure<Probe<DialogId(int(DialogId::Count) - 1 - I)>>(parent, log), ...);
}

} // namespace

class DialogRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void unloadDestroysInTheFixedOrder()
    {
        QWidget owner;
        QList<int> log;
        DialogRegistry r;
        createAll(r, &owner, &log, std::make_integer_sequence<int, int(DialogId::Count)>());
        r.UnloadDialogs();
        QList<int> expected;
        for (int i = 0; i < int(DialogId::Count); ++i)
            expected << i;
        QCOMPARE(log, expected);
        QVERIFY(!r.exists(DialogId::FindForm));
    }

    void neverCreatedDialogsAreSkipped()
    {
        QWidget owner;
        QList<int> log;
        DialogRegistry r;
        r.ensure<Probe<DialogId::TableForm>>(&owner, &log);
        r.ensure<Probe<DialogId::FindForm>>(&owner, &log);
        r.UnloadDialogs();
        QCOMPARE(log, (QList<int>{int(DialogId::FindForm), int(DialogId::TableForm)}));
    }

    void closeBoxDropsTheDialogAndTheNextUseCreatesItAnew()
    {
        QWidget owner;
        QList<int> log;
        DialogRegistry r;
        auto &first = r.ensure<Probe<DialogId::HrForm>>(&owner, &log);
        QVERIFY(first.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(first.windowFlags().testFlag(Qt::Tool));
        QVERIFY(!first.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!first.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(&r.ensure<Probe<DialogId::HrForm>>(&owner, &log), &first);
        first.show();
        first.close();
        QVERIFY(!r.exists(DialogId::HrForm));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(log, QList<int>{int(DialogId::HrForm)});
        auto &second = r.ensure<Probe<DialogId::HrForm>>(&owner, &log);
        QVERIFY(!second.isVisible());
        QVERIFY(r.exists(DialogId::HrForm));
    }
};

QTEST_MAIN(DialogRegistryTest)
#include "test_dialogregistry.moc"
