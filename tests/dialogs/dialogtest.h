#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <QtTest>
#include <stdexcept>

namespace vorni::test {

// A control of a dialog by object name. A missing control fails the test; the throw
// ends the script that asked for it.
template <class T>
T &control(QWidget &dialog, const QString &name)
{
    T *found = dialog.findChild<T *>(name);
    if (!found) {
        QTest::qFail(qPrintable(QStringLiteral("no control ") + name), __FILE__, __LINE__);
        throw std::runtime_error("missing control");
    }
    return *found;
}

inline void press(QWidget &dialog, const QString &button)
{
    control<QAbstractButton>(dialog, button).click();
}

} // namespace vorni::test
