#include "typinghelp/completionpopup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace vorni {

namespace {

constexpr int kRowsShown = 10;

} // namespace

CompletionPopup::CompletionPopup(QWidget *owner) : QListWidget(owner)
{
    setObjectName(QStringLiteral("completionList"));
    // A tooltip's window: shown without being activated, and never managed (moved,
    // raised, given the focus) by the window manager.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(owner->font());
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { emit chosen(item->text()); });
}

void CompletionPopup::offer(const QStringList &entries, const QRect &caret)
{
    if (this->entries() != entries) {
        clear();
        addItems(entries);
    }
    setCurrentRow(0);
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &e : entries)
        widest = std::max(widest, metrics.horizontalAdvance(e));
    const int rows = std::min<int>(int(entries.size()), kRowsShown);
    const int frame = 2 * frameWidth();
    const int rowHeight = std::max(sizeHintForRow(0), metrics.height());
    const int scroll = entries.size() > kRowsShown ? verticalScrollBar()->sizeHint().width() : 0;
    const QSize size(std::max(widest + metrics.averageCharWidth() * 3 + scroll + frame, 80), rows * rowHeight + frame);
    const QScreen *at0 = QGuiApplication::screenAt(caret.bottomLeft());
    const QRect screen = (at0 ? at0 : this->screen())->availableGeometry();
    QPoint at(caret.left(), caret.bottom() + 1);
    if (at.y() + size.height() > screen.bottom() && caret.top() - size.height() >= screen.top())
        at.setY(caret.top() - size.height());
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - size.width())));
    setGeometry(QRect(at, size));
    if (!isVisible())
        show();
    scrollToItem(currentItem());
}

void CompletionPopup::step(int rows)
{
    if (count() == 0)
        return;
    setCurrentRow(std::clamp(currentRow() + rows, 0, count() - 1));
    scrollToItem(currentItem());
}

int CompletionPopup::pageRows() const
{
    return std::min(count(), kRowsShown);
}

QStringList CompletionPopup::entries() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

QString CompletionPopup::currentEntry() const
{
    const QListWidgetItem *i = currentItem();
    return i ? i->text() : QString();
}

} // namespace vorni
