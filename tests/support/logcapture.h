#pragma once

#include <QByteArray>
#include <QMessageLogContext>
#include <QStringList>
#include <QtGlobal>

namespace vorni::test {

// Records the program's own warnings (categories "vorni.*") while it lives, as
// "category: text" lines; everything else goes on to the previous handler. One at a time.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
        s_previous = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines of warnings and worse logged so far.
    const QStringList &warnings() const { return m_lines; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QByteArray category(context.category ? context.category : "");
        if (s_lines && category.startsWith("vorni.")) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                s_lines->append(QString::fromUtf8(category) + QStringLiteral(": ") + text);
            return;
        }
        if (s_previous)
            s_previous(type, context, text);
    }

    inline static QStringList *s_lines = nullptr;
    inline static QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

} // namespace vorni::test
